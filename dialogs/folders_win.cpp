#include "dialogs/folders_win.h"

#include <mutex>

#include "core/app_state.h"
#include "core/state_writer.h"
#include "dialogs/folder_names.h"
#include "ui/controls_win.h"
#include "ui/gdi_keep_win.h"
#include "ui/letter_list_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

namespace {

HWND new_folder_window = nullptr;

void create_folder(HWND window) {
    std::string name = dialog_text(window, 2501);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        std::string refusal = check_new_folder_name(name, shelves);
        if (!refusal.empty()) {
            set_status(refusal);
            return;
        }
        shelves.push_back(make_shelf(shelf_seq, name, shelves));
        shelves_open = true;
        save_state();
    }
    fill_folder_list();
    if (main_window) layout_main_window(main_window);
    set_status("Folder added.");
    DestroyWindow(window);
}

}  // namespace

LRESULT CALLBACK folder_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        CreateWindowExW(0, L"STATIC", L"Folder name", WS_CHILD | WS_VISIBLE, dpi_scale(16), dpi_scale(16),
                        dpi_scale(280), dpi_scale(18), w, nullptr, GetModuleHandleW(nullptr), nullptr);
        make_edit(w, 2501, 0, dpi_scale(16), dpi_scale(40), dpi_scale(280), dpi_scale(24));
        make_button(w, 2502, L"Create", dpi_scale(16), dpi_scale(78), dpi_scale(100), dpi_scale(32));
        make_button(w, 2503, L"Close", dpi_scale(128), dpi_scale(78), dpi_scale(100), dpi_scale(32));
        return 0;
    case WM_DRAWITEM:
        paint_owner_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return 1;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, palette(0));
        SetTextColor(dc, palette(5));
        return reinterpret_cast<LRESULT>(window_brush);
    }
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, palette(3));
        SetTextColor(dc, palette(5));
        return reinterpret_cast<LRESULT>(field_brush);
    }
    case WM_COMMAND:
        if (LOWORD(wp) == 2502) create_folder(w);
        else if (LOWORD(wp) == 2503) DestroyWindow(w);
        return 0;
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_DESTROY:
        new_folder_window = nullptr;
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

void open_new_folder_window(HWND owner) {
    if (new_folder_window) {
        SetForegroundWindow(new_folder_window);
        return;
    }
    if (!ensure_popup_class(L"PennartFolder", folder_wnd_proc)) return;
    RECT o{0, 0, 0, 0};
    if (owner) GetWindowRect(owner, &o);
    new_folder_window = CreateWindowExW(WS_EX_DLGMODALFRAME, L"PennartFolder", L"New folder",
                                        WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, o.left + dpi_scale(80),
                                        o.top + dpi_scale(80), dpi_scale(330), dpi_scale(170), owner, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (!new_folder_window) return;
    apply_window_frame(new_folder_window);
    set_font_on_children(new_folder_window);
    ShowWindow(new_folder_window, SW_SHOW);
}
