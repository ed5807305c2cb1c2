/*
 * Carries a popup from creation to destruction. open_popup creates a hidden window and reports
 * whether it is new, the caller adds the children, and show_popup then sets fonts, size and place
 * before showing it. From then on popup_conventions answers the shared messages and clears the
 * caller's pointer at the end. Placement reads the global window handles to keep popups from
 * covering each other.
 */
#include "dialogs/popup_kit_win.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "ui/controls_win.h"
#include "ui/gdi_keep_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/window_geometry.h"
#include "ui/window_rules.h"

#include <vector>

namespace {

PixelRect to_pixel_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

void fit_client_size(HWND window, int w, int h) {
    if (!window) return;
    RECT r{0, 0, w, h};
    // The call grows the rectangle outwards, so left and top become negative and the outer size is
    // the difference of the edges, not right and bottom. FALSE means the window has no menu bar.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND make_label(HWND parent, const std::wstring& text, int x, int y, int w, int id, DWORD extra) {
    HWND label = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | extra, x, y, w, dpi_scale(26),
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                 nullptr);
    if (label) SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font), TRUE);
    return label;
}

// Gathers the rectangles of the visible popups as obstacles and lets popup_spot choose the
// position. It relies on the popup's current outer size, so the size must be final before the
// call.
void place_popup(HWND popup) {
    RECT pr, mr;
    if (!popup || !main_window || !GetWindowRect(popup, &pr) || !GetWindowRect(main_window, &mr)) return;
    int w = pr.right - pr.left, h = pr.bottom - pr.top;
    // A window this small has not been sized yet, so no useful place can be worked out.
    if (w < 40 || h < 40) return;
    // Used only when the monitor cannot be queried.
    RECT work{0, 0, 1920, 1080};
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoW(MonitorFromWindow(main_window, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
    std::vector<PixelRect> obstacles;
    for (HWND o : {settings_window, themes_window, mailbox_window, toll_settings_window, write_window,
                   contacts_window, search_window}) {
        RECT r;
        // The popup itself is left out, or it would have to avoid its own present position.
        if (!o || o == popup || !IsWindow(o) || !IsWindowVisible(o) || !GetWindowRect(o, &r)) continue;
        obstacles.push_back(to_pixel_rect(r));
    }
    PopupSpot spot = popup_spot(to_pixel_rect(mr), w, h, to_pixel_rect(work), obstacles, ui_dpi);
    SetWindowPos(popup, nullptr, spot.x, spot.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND open_popup(HWND* global, const wchar_t* class_name, WNDPROC proc, const std::wstring& title, HWND owner,
                bool* created) {
    // Cleared first, so the caller reads false on the failure paths as well as for a window that
    // was already open.
    if (created) *created = false;
    if (*global) {
        SetForegroundWindow(*global);
        return *global;
    }
    if (!ensure_popup_class(class_name, proc)) return nullptr;
    RECT o{0, 0, 0, 0};
    if (owner) GetWindowRect(owner, &o);
    // Position and size are provisional; show_popup replaces both.
    HWND w = CreateWindowExW(WS_EX_DLGMODALFRAME, class_name, title.c_str(), WS_CAPTION | WS_SYSMENU,
                             o.right + dpi_scale(12), o.top, dpi_scale(400), dpi_scale(300), owner, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!w) return nullptr;
    *global = w;
    if (created) *created = true;
    return w;
}

void show_popup(HWND popup, int client_w, int client_h) {
    if (!popup) return;
    // Fonts go to the children that exist now, so controls must be created before this call.
    set_font_on_children(popup);
    fit_client_size(popup, client_w, client_h);
    place_popup(popup);
    ShowWindow(popup, SW_SHOW);
    apply_window_frame(popup);
}

bool popup_conventions(HWND w, UINT msg, WPARAM wp, LPARAM lp, HWND* global, int status_id, LRESULT* result) {
    // Only the WM_CTLCOLOR messages carry a device context in wp; the other cases do not use dc.
    HDC dc = reinterpret_cast<HDC>(wp);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC pdc = BeginPaint(w, &ps);
        RECT client;
        GetClientRect(w, &client);
        wchar_t title[256] = {};
        GetWindowTextW(w, title, 256);
        paint_window_header(pdc, client, title, dpi_scale(48));
        EndPaint(w, &ps);
        *result = 0;
        return true;
    }
    // Answering 1 tells Windows that erasing is done, which avoids a flash before WM_PAINT draws.
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_DRAWITEM:
        paint_owner_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        *result = 1;
        return true;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetTextColor(dc, palette(5));
        // The colour goes behind the text and the returned brush fills the rest of the control.
        SetBkColor(dc, palette(3));
        *result = reinterpret_cast<LRESULT>(field_brush);
        return true;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
        // A status_id of 0 names no control, so every static then gets the muted colour.
        bool plain = msg == WM_CTLCOLORBTN || (status_id && GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == status_id);
        SetTextColor(dc, palette(plain ? 5 : 6));
        SetBkColor(dc, palette(1));
        *result = reinterpret_cast<LRESULT>(window_brush);
        return true;
    }
    case WM_CLOSE:
        DestroyWindow(w);
        *result = 0;
        return true;
    case WM_DESTROY:
        // The comparison leaves the pointer alone when it refers to a different window.
        if (global && *global == w) *global = nullptr;
        *result = 0;
        return true;
    }
    return false;
}
