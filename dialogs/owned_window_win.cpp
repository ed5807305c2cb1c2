/*
 * Creates a small owned window and supplies the message answers its procedure needs. The caller's
 * global pointer links the two: create_owned_window fills it and handle_close_messages clears it
 * when the window is destroyed.
 */
#include "dialogs/owned_window_win.h"

#include "ui/controls_win.h"
#include "ui/gdi_keep_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

HWND create_owned_window(HWND* global, const wchar_t* class_name, WNDPROC proc, const wchar_t* title, HWND owner,
                         int dx, int dy, int w, int h) {
    if (!ensure_popup_class(class_name, proc)) return nullptr;
    RECT o{0, 0, 0, 0};
    // Without an owner the rectangle stays zero, so dx and dy count from the screen origin.
    if (owner) GetWindowRect(owner, &o);
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, class_name, title, WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                                  o.left + dpi_scale(dx), o.top + dpi_scale(dy), dpi_scale(w), dpi_scale(h), owner,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    *global = window;
    if (!window) return nullptr;
    apply_window_frame(window);
    set_font_on_children(window);
    return window;
}

LRESULT colour_child(WPARAM wp, int background, HBRUSH brush) {
    HDC dc = reinterpret_cast<HDC>(wp);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, palette(background));
    SetTextColor(dc, palette(5));
    return reinterpret_cast<LRESULT>(brush);
}

bool handle_close_messages(HWND window, UINT msg, HWND* global) {
    if (msg == WM_CLOSE) {
        DestroyWindow(window);
        return true;
    }
    // DestroyWindow sends this message before it returns, so the pointer is already null when the
    // WM_CLOSE branch finishes.
    if (msg == WM_DESTROY) {
        *global = nullptr;
        return true;
    }
    return false;
}
