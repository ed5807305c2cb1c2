/*
 * Paints the main window's own surface: background, title bar, identity panel, account label, logo
 * and the strips around the letter view. paint_main_window has paint_client draw all of it into a
 * memory bitmap, then copies that to the screen with the child windows cut out, which avoids
 * flicker. Positions come mostly from globals filled by the layout pass, so the label and the logo
 * are skipped while their rectangles are empty.
 */
#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "ui/controls_win.h"
#include "ui/main_layout_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/program_globals_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/window_geometry.h"
#include "view/letter_view_win.h"
#include "wallet/session_ops.h"
#include "wallet/wallet_view.h"

namespace {

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void paint_title_bar(HDC dc, HWND w, const RECT& client) {
    // A height below 32 at 96 DPI counts as not computed yet, so painting also works ahead of the
    // first layout pass.
    if (title_bar_px < dpi_scale(32)) title_bar_px = title_bar_height(w);
    fill(dc, RECT{0, 0, client.right, title_bar_px}, palette(10));
    // Icon and title are centred in the lower two thirds of the bar. With a height of 50 at 96
    // DPI, third is 16, the icon runs from 25 to 41 and the text from 16 to 50, both centred on
    // 33.
    int third = title_bar_px / 3;
    if (small_icon) {
        int icon = dpi_scale(16);
        int y = third + (title_bar_px - third - icon) / 2;
        DrawIconEx(dc, dpi_scale(12), y, small_icon, icon, icon, 0, nullptr, DI_NORMAL);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, palette(11));
    HGDIOBJ old = SelectObject(dc, ui_font);
    RECT title{dpi_scale(36), third, dpi_scale(360), title_bar_px};
    DrawTextW(dc, L"Quillet Mail", -1, &title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
    paint_caption_glyphs(dc, w);
}

void paint_identity_panel(HDC dc, const RECT& client) {
    RECT band = header_band_rect(client);
    HBRUSH face = CreateSolidBrush(palette(2));
    HPEN line = CreatePen(PS_SOLID, 1, palette(4));
    HGDIOBJ old_brush = SelectObject(dc, face);
    HGDIOBJ old_pen = SelectObject(dc, line);
    RoundRect(dc, band.left, band.top, band.right, band.bottom, 12, 12);
    // The old pen and brush go back first, because GDI objects must not be deleted while selected
    // into a device context.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(line);
    DeleteObject(face);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, palette(5));
    HGDIOBJ old_font = SelectObject(dc, ui_font);
    std::vector<std::string> rows = build_identities();
    // Pads or cuts the list to three entries, so rows[0] and rows[1] can be read even when there
    // are no identities.
    rows.resize(3);
    std::wstring email = rows[0].empty() ? L"Email:" : L"Email:  " + from_utf8(rows[0]);
    // The connection is tested first: without it the line says so even if an address is known. A
    // connected wallet with no address gets the second text.
    std::wstring paymail = !wallet_view_ready() ? L"Paymail:  Vorn is not connected."
                           : rows[1].empty()   ? L"Paymail:  Vorn is connected."
                                               : L"Paymail:  " + from_utf8(rows[1]);
    int left = band.left + dpi_scale(14);
    // The layout's limit keeps the text clear of the header buttons. If it leaves 80 or less for
    // text, as an unset 0 does, the panel's own right edge is used instead.
    int right = identity_text_right > left + dpi_scale(80) ? identity_text_right : band.right - dpi_scale(14);
    int top = band.top + dpi_scale(6), row_h = dpi_scale(22);
    paint_identity_row(dc, RECT{left, top, right, top + row_h}, email, 0, 0);
    paint_identity_row(dc, RECT{left, top + row_h, right, top + 2 * row_h}, paymail, 1, 1);
    paint_spend_line(dc, RECT{left, top + 2 * row_h, right, top + 3 * row_h});
    SelectObject(dc, old_font);
}

void paint_client(HDC dc, HWND w, const RECT& client) {
    paint_window_background(dc, client);
    if (splitter_dragging) {
        fill(dc, view_rect, palette(3));
        if (!IsRectEmpty(&action_strip_rect)) fill(dc, action_strip_rect, palette(2));
    }
    paint_title_bar(dc, w, client);
    paint_identity_panel(dc, client);
    if (!IsRectEmpty(&account_label_rect)) {
        // Sets no background mode and counts on the TRANSPARENT left by the title bar and panel
        // painting, so it has to come after them.
        SetTextColor(dc, palette(6));
        HGDIOBJ old = SelectObject(dc, ui_font);
        RECT r = account_label_rect;
        DrawTextW(dc, L"Select Email to switch", -1, &r,
                  DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
    }
    if (!IsRectEmpty(&logo_rect))
        draw_logo(dc, logo_rect.left, logo_rect.top, logo_rect.right - logo_rect.left, logo_rect.bottom - logo_rect.top);
    if (!IsRectEmpty(&action_strip_rect)) fill(dc, action_strip_rect, palette(2));
    paint_attachment_strip(dc, attachment_strip_rect, ui_font, ui_dpi, palette(2), palette(5), palette(7));
}

// Has the form of an enumeration callback but is called directly, its result unused. The child's
// rectangle is mapped from screen to parent client coordinates, which the device context uses.
BOOL CALLBACK exclude_visible_child(HWND child, LPARAM dc_param) {
    HDC dc = reinterpret_cast<HDC>(dc_param);
    HWND parent = GetParent(child);
    if (!IsWindowVisible(child) || !parent) return TRUE;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    return TRUE;
}

}  // namespace

void paint_main_window(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    // A window without client area, such as a minimised one, skips the drawing but still reaches
    // EndPaint; otherwise the area would stay invalid and WM_PAINT would keep coming.
    if (client.right >= 1 && client.bottom >= 1) {
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
        if (mem && bmp) {
            HGDIOBJ old = SelectObject(mem, bmp);
            // Draws the whole client area whatever part is invalid; the clipping of the BeginPaint
            // context limits what the copy puts on screen.
            paint_client(mem, w, client);
            // Direct children only: their own painting covers them, so the copy must not.
            for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                exclude_visible_child(c, reinterpret_cast<LPARAM>(dc));
            BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
            // Takes the bitmap out of the memory context so that it can be deleted below.
            SelectObject(mem, old);
        } else {
            // When the bitmap or its context cannot be created, the same drawing goes straight to
            // the screen.
            paint_client(dc, w, client);
        }
        if (bmp) DeleteObject(bmp);
        if (mem) DeleteDC(mem);
    }
    // Comes after the copy, which would otherwise paint over the edge.
    paint_top_edge(w, dc);
    EndPaint(w, &ps);
    paint_frame_border(w);
}
