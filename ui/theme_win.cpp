/*
 * Switches the colour palette and draws the window parts that depend on it. apply_theme makes a
 * table row current, replaces the shared brushes, then re-frames and redraws the open windows; the
 * painters read their colours through palette at each call, so a repaint is enough to pick up a
 * new theme. The main window gives up its system frame in apply_window_frame, and the caption,
 * border and top-edge painters draw one in its place.
 */
#include "ui/theme_win.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "ui/controls_win.h"
#include "ui/gdi_keep_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/program_globals_win.h"
#include "ui/ui_globals.h"
#include "ui/window_geometry.h"
#include "ui/window_rules.h"

#include <algorithm>

#include <dwmapi.h>
#include <objidl.h>
#include <gdiplus.h>
#include <uxtheme.h>

HBRUSH window_brush = nullptr;
HBRUSH field_brush = nullptr;
HWND main_window = nullptr;
HWND settings_window = nullptr, themes_window = nullptr, mailbox_window = nullptr, write_window = nullptr,
     contacts_window = nullptr, search_window = nullptr;

namespace {

// DWM attributes by number: the SDK headers of the cross compiler lack the newer names.
constexpr DWORD kDarkMode = 20;         // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD kCornerPreference = 33;  // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD kBorderColor = 34;       // DWMWA_BORDER_COLOR
constexpr DWORD kCaptionColor = 35;      // DWMWA_CAPTION_COLOR
constexpr DWORD kTextColor = 36;         // DWMWA_TEXT_COLOR
constexpr DWORD kColorNone = 0xFFFFFFFE;  // DWMWA_COLOR_NONE

// Holds the addresses of the handle variables, not the handles, so a loop over it sees which
// windows are open at that moment.
HWND* const themed_windows[] = {&main_window,          &settings_window, &themes_window, &mailbox_window,
                                &toll_settings_window, &write_window,    &contacts_window};

void set_dword_attribute(HWND w, DWORD attribute, DWORD value) {
    DwmSetWindowAttribute(w, attribute, &value, sizeof value);
}

}  // namespace

// A number outside 0 to 12 gives 0, which is black as a colour, instead of reading past the
// palette.
COLORREF palette(int n) { return n >= 0 && n < 13 ? static_cast<COLORREF>(current_theme[n]) : 0; }

bool theme_is_light() { return current_theme.light(); }

void apply_theme(int index) {
    // Clamped before use, because the index selects a row of theme_table and is also stored in
    // theme.
    index = clamp_theme_index(index);
    theme = index;
    current_theme = theme_table[index];
    // Open popups may still hold the old brushes (as class background or from WM_CTLCOLOR*), so the
    // old ones are kept until no such window is left.
    retire_gdi_object(window_brush);
    retire_gdi_object(field_brush);
    // The retired handles must be handed over before these assignments overwrite them.
    window_brush = CreateSolidBrush(palette(1));
    field_brush = CreateSolidBrush(palette(3));
    for (HWND* w : themed_windows) apply_window_frame(*w);
    set_view_background(palette(3));
    show_letter();
    // The null check matters here: RedrawWindow with a null handle would redraw the whole desktop.
    // RDW_UPDATENOW makes the windows paint before the call returns, so they have redrawn with the
    // new brushes by the time the retired ones are looked at.
    for (HWND* w : themed_windows)
        if (*w && IsWindow(*w))
            RedrawWindow(*w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    release_retired_gdi_objects();
}

void apply_window_frame(HWND w) {
    if (!w) return;
    bool light = theme_is_light();
    set_dword_attribute(w, kDarkMode, light ? 0 : 1);
    set_dword_attribute(w, kCaptionColor, palette(10));
    set_dword_attribute(w, kBorderColor, palette(10));
    set_dword_attribute(w, kTextColor, light ? 0x000000 : 0xFFFFFF);
    // Popups keep their system frame and stop here. For the main window the border colour set
    // above is replaced by none further down, since paint_frame_border draws its own.
    if (w != main_window) return;
    // The first value gives the flags, the second the mask of flags to change.
    WTA_OPTIONS opts{7, 7};
    SetWindowThemeAttribute(w, WTA_NONCLIENT, &opts, sizeof opts);
    MARGINS margins{0, 0, 0, 0};
    DwmExtendFrameIntoClientArea(w, &margins);
    set_dword_attribute(w, kBorderColor, kColorNone);
    set_dword_attribute(w, kCornerPreference, 1);
    DWMNCRENDERINGPOLICY policy = DWMNCRP_DISABLED;
    DwmSetWindowAttribute(w, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
}

void fill_vertical_gradient(HDC dc, const RECT& rc, COLORREF top, COLORREF bottom) {
    TRIVERTEX v[2] = {};
    v[0].x = rc.left;
    v[0].y = rc.top;
    // TRIVERTEX channels have 16 bits, with the 8-bit colour in the high byte: 255 becomes 65280,
    // or 0xFF00.
    v[0].Red = static_cast<COLOR16>(GetRValue(top) * 256);
    v[0].Green = static_cast<COLOR16>(GetGValue(top) * 256);
    v[0].Blue = static_cast<COLOR16>(GetBValue(top) * 256);
    v[1].x = rc.right;
    v[1].y = rc.bottom;
    v[1].Red = static_cast<COLOR16>(GetRValue(bottom) * 256);
    v[1].Green = static_cast<COLOR16>(GetGValue(bottom) * 256);
    v[1].Blue = static_cast<COLOR16>(GetBValue(bottom) * 256);
    // Names the two corners by their index in v: 0 is the upper left, 1 the lower right.
    GRADIENT_RECT g{0, 1};
    GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
}

void draw_logo(HDC dc, int x, int y, int w, int h) {
    if (!logo_bitmap || w <= 0 || h <= 0) return;
    Gdiplus::Graphics g(dc);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.DrawImage(logo_bitmap, x, y, w, h);
}

void paint_window_header(HDC dc, const RECT& client, const std::wstring& title, int band) {
    // The body gradient covers the whole client area, and the header band is then painted over its
    // top.
    fill_vertical_gradient(dc, client, palette(0), palette(1));
    RECT head{0, 0, client.right, band};
    fill_vertical_gradient(dc, head, palette(8), palette(9));
    int x = dpi_scale(18);
    if (logo_bitmap) {
        int side = header_logo_side(band, ui_dpi);
        // The logo is centred in the band: a band of 46 and a side of 32 put it 7 pixels down. At
        // 96 DPI the title then starts at 14 + 10 + 32 = 56, against 18 without a logo.
        draw_logo(dc, dpi_scale(14), (band - side) / 2, side, side);
        x = dpi_scale(14) + dpi_scale(10) + side;
    }
    RECT text{x, 0, x + dpi_scale(320), band};
    int old_mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old_color = SetTextColor(dc, palette(11));
    HGDIOBJ old_font = SelectObject(dc, title_font);
    DrawTextW(dc, title.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old_font);
    SetTextColor(dc, old_color);
    SetBkMode(dc, old_mode);
}

void paint_caption_glyphs(HDC dc, HWND window) {
    RECT r = caption_buttons_rect(window);
    if (IsRectEmpty(&r)) return;
    int width = r.right - r.left;
    HPEN pen = CreatePen(PS_SOLID, std::max(1, dpi_scale(1)), theme_is_light() ? RGB(0, 0, 0) : RGB(255, 255, 255));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    // The hollow brush leaves the caption background visible inside the squares that Rectangle
    // draws.
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    int s = dpi_scale(5), two = dpi_scale(2), three = dpi_scale(3);
    int y = (r.top + r.bottom) / 2;
    // LineTo leaves out its end point, so callers pass an end one pixel further on.
    auto line = [&](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
    };
    for (int i = 0; i < 3; ++i) {
        // The centre of button i, each a third of the width: with r.left at 0 and a width of 138,
        // the centres are 23, 69 and 115.
        int x = r.left + i * (width / 3) + width / 6;
        if (i == 0) {
            line(x - s, y, x + s + 1, y);
        } else if (i == 1 && !IsZoomed(window)) {
            Rectangle(dc, x - s, y - s, x + s + 1, y + s + 1);
        } else if (i == 1) {
            // The restore glyph is two overlapping squares. At 96 DPI the back one is shifted 2
            // pixels right, and the front one starts 3 pixels lower; its fifth point repeats the
            // first to close the outline.
            Rectangle(dc, x - s + two, y - s, x + s + 1, y + s - two);
            POINT front[5] = {{x - s, y - s + three},
                              {x + s - two, y - s + three},
                              {x + s - two, y + s + 1},
                              {x - s, y + s + 1},
                              {x - s, y - s + three}};
            Polyline(dc, front, 5);
        } else {
            line(x - s, y - s, x + s + 1, y + s + 1);
            line(x + s, y - s, x - s - 1, y + s + 1);
        }
    }
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

void paint_frame_border(HWND window) {
    if (!window) return;
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    RECT wr, cr;
    GetWindowRect(window, &wr);
    GetClientRect(window, &cr);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // A window DC counts from the window's corner, so the client area is moved into those
    // coordinates: a window at (100, 100) with its client origin at (108, 131) gives 8 and 31.
    int cx = origin.x - wr.left, cy = origin.y - wr.top;
    int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
    HRGN whole = CreateRectRgn(0, 0, ww, wh);
    HRGN inner = CreateRectRgn(cx, cy, cx + cr.right, cy + cr.bottom);
    // Taking the client area out of the whole window leaves just the frame, so the fill does not
    // touch the contents.
    CombineRgn(whole, whole, inner, RGN_DIFF);
    HBRUSH brush = CreateSolidBrush(palette(10));
    FillRgn(dc, whole, brush);
    // Filled separately, so the line along the top appears even where the client area reaches the
    // window's upper edge.
    RECT top{0, 0, ww, 2};
    FillRect(dc, &top, brush);
    DeleteObject(brush);
    DeleteObject(inner);
    DeleteObject(whole);
    ReleaseDC(window, dc);
}

void paint_top_edge(HWND window, HDC dc) {
    if (!window || !dc) return;
    RECT cr;
    GetClientRect(window, &cr);
    RECT strip{cr.left, cr.top, cr.right, 2};
    // A client area without width gives an empty strip, and nothing is drawn.
    if (IsRectEmpty(&strip)) return;
    HBRUSH brush = CreateSolidBrush(palette(10));
    FillRect(dc, &strip, brush);
    DeleteObject(brush);
}
