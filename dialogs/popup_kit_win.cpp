#include "dialogs/popup_kit_win.h"

#include "ui/controls_win.h"
#include "ui/pending_shared.h"
#include "ui/theme_win.h"
#include "ui/window_rules.h"

#include <vector>

HWND settings_window = nullptr, themes_window = nullptr, mailbox_window = nullptr, write_window = nullptr,
     contacts_window = nullptr, search_window = nullptr;

namespace {

PixelRect to_pixel_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

void fit_client_size(HWND window, int w, int h) {
    if (!window) return;
    RECT r{0, 0, w, h};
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

void place_popup(HWND popup) {
    RECT pr, mr;
    if (!popup || !main_window || !GetWindowRect(popup, &pr) || !GetWindowRect(main_window, &mr)) return;
    int w = pr.right - pr.left, h = pr.bottom - pr.top;
    if (w < 40 || h < 40) return;
    RECT work{0, 0, 1920, 1080};
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoW(MonitorFromWindow(main_window, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
    std::vector<PixelRect> obstacles;
    for (HWND o : {settings_window, themes_window, mailbox_window, toll_settings_window, write_window,
                   contacts_window, search_window}) {
        RECT r;
        if (!o || o == popup || !IsWindow(o) || !IsWindowVisible(o) || !GetWindowRect(o, &r)) continue;
        obstacles.push_back(to_pixel_rect(r));
    }
    PopupSpot spot = popup_spot(to_pixel_rect(mr), w, h, to_pixel_rect(work), obstacles, ui_dpi);
    SetWindowPos(popup, nullptr, spot.x, spot.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void record_main_placement() {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!main_window || !GetWindowPlacement(main_window, &wp)) return;
    PixelRect normal = to_pixel_rect(wp.rcNormalPosition);
    if (!placement_worth_recording(normal)) return;
    win_x = normal.left;
    win_y = normal.top;
    win_w = normal.width();
    win_h = normal.height();
    win_max = wp.showCmd == SW_SHOWMAXIMIZED || (wp.flags & WPF_RESTORETOMAXIMIZED);
    win_saved = true;
}
