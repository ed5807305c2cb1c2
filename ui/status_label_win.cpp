/*
 * Draws the status line in place of the static class. The subclass procedure takes over erasing,
 * painting and text changes, and a paint composes background and text in a memory bitmap before
 * copying it to the screen in one step. What appears comes from status_text, status_animated and
 * status_dots rather than from the control's window text, so a change to those shows only after
 * the label is invalidated.
 */
#include "ui/status_label_win.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "ui/background_paint_win.h"
#include "ui/background_picture.h"
#include "ui/controls_win.h"
#include "ui/status_line.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

#include <commctrl.h>

namespace {

void paint_label(HWND w, HDC dc, const RECT& rc) {
    HWND parent = GetParent(w);
    RECT parent_client{};
    if (parent) GetClientRect(parent, &parent_client);
    // The label's top-left corner in parent coordinates: a label placed at (10, 700) gives that
    // origin, which tells the background painter which part of the parent's area lies under it.
    POINT origin{0, 0};
    if (parent) MapWindowPoints(w, parent, &origin, 1);
    paint_window_background(dc, parent_client, origin.x, origin.y);

    RECT text_rc = rc;
    text_rc.left += dpi_scale(6);
    std::wstring text = status_display_text(status_text, status_animated, status_dots);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_font = ui_font ? SelectObject(dc, ui_font) : nullptr;
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    // The black copy, one pixel right and down, must be drawn first so that the coloured text
    // lands on top of it.
    if (background_bitmap) {
        RECT shadow = text_rc;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shadow, flags);
    }
    COLORREF colour = palette(5);
    if (status_animated) colour = theme_is_light() ? RGB(0x10, 0x78, 0x30) : RGB(0x50, 0xDC, 0x78);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_rc, flags);
    if (old_font) SelectObject(dc, old_font);
}

void on_paint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT rc;
    GetClientRect(w, &rc);
    // With an empty client area or a failed allocation, mem or bmp stays null and the label is
    // painted straight to the window.
    HDC mem = rc.right > 0 && rc.bottom > 0 ? CreateCompatibleDC(dc) : nullptr;
    HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, rc.right, rc.bottom) : nullptr;
    if (mem && bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        paint_label(w, mem, rc);
        BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory DC before it can be deleted.
        SelectObject(mem, old);
    } else {
        paint_label(w, dc, rc);
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK status_label_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    switch (msg) {
    // Reports the erase as done, since erasing before each paint would flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        on_paint(w);
        return 0;
    case WM_SETTEXT: {
        // Store the text for WM_GETTEXT but let our own painting show it: the static class would
        // draw it at once in its own colours.
        LRESULT r = DefWindowProcW(w, msg, wp, lp);
        InvalidateRect(w, nullptr, FALSE);
        return r;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(w, status_label_proc, id);
        break;
    }
    return DefSubclassProc(w, msg, wp, lp);
}

void install_status_label(HWND label) {
    if (label) SetWindowSubclass(label, status_label_proc, 1, 0);
}
