/*
 * Turns a button's DRAWITEMSTRUCT and an OwnerButtonLook filled by the caller into pixels.
 * paint_button_face maps the item state to colours, has rounded_face draw the body, then picks one
 * kind of content: special glyph, two-line filter text, caption alone, icon beside caption, or
 * icon alone. The content branches work from one rectangle, moved while the button is pressed, and
 * the caller's font goes back into the DC at the end.
 */
#include "ui/owner_button_win.h"

#include "core/text_helpers.h"
#include "ui/button_colors.h"
#include "ui/button_glyphs_win.h"
#include "ui/gdiplus_win.h"
#include "ui/icon_painter_win.h"
#include "ui/main_window_ids.h"
#include "ui/refresh_glyph_win.h"
#include "ui/ui_globals.h"
#include "ui/window_geometry.h"

#include <algorithm>
#include <string>

namespace {

// The path runs through the middle of the border pixels: for a width of 100 it goes from left +
// 0.5 to left + 99.5, hence the w - 1.
void rounded_face(HDC dc, const RECT& rc, const ButtonColours& c) {
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w < 2 || h < 2) return;
    float r = static_cast<float>(button_corner_radius(w, h, ui_dpi));
    float d = 2 * r;
    float x = static_cast<float>(rc.left) + 0.5f, y = static_cast<float>(rc.top) + 0.5f;
    float pw = static_cast<float>(w - 1), ph = static_cast<float>(h - 1);
    Gdiplus::GraphicsPath path;
    // Each arc is a quarter of a circle of diameter d, with angles counted clockwise from the
    // right. GDI+ joins consecutive arcs with straight lines, so the corners must stay in this
    // order; CloseFigure adds the left edge.
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + pw - d, y, d, d, 270, 90);
    path.AddArc(x + pw - d, y + ph - d, d, d, 0, 90);
    path.AddArc(x, y + ph - d, d, d, 90, 90);
    path.CloseFigure();

    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // Clipped to the path, only the inner half of each edge stroke shows.
    g.SetClip(&path);
    Gdiplus::SolidBrush face(gdip_colour(c.face));
    g.FillPath(&face, &path);
    Gdiplus::Pen outer(gdip_colour(c.outer_pen), 1.4f);
    g.DrawPath(&outer, &path);
    // Drawn last and on the same path: of the 0.7 px the clipped outer stroke shows, this one
    // covers the 0.5 px next to the edge.
    Gdiplus::Pen inner(gdip_colour(c.inner_pen, 180), 1.0f);
    g.DrawPath(&inner, &path);
    g.ResetClip();
}

void text_in(HDC dc, const std::wstring& text, RECT r, UINT flags) {
    // DT_NOPREFIX keeps an ampersand in a caption as a plain character.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_SINGLELINE | DT_NOPREFIX);
}

// A side of 16 in a 40 x 30 box starts 12 px in and 7 px down; a side larger than the box
// overhangs it on both sides.
RECT centred_square(const RECT& in, int side) {
    int x = in.left + (in.right - in.left - side) / 2;
    int y = in.top + (in.bottom - in.top - side) / 2;
    return RECT{x, y, x + side, y + side};
}

}  // namespace

RECT button_rect_in_parent(HWND button) {
    RECT r{};
    if (!button) return r;
    GetWindowRect(button, &r);
    // Converts the rectangle's two corners in one call; the null source window stands for screen
    // coordinates.
    MapWindowPoints(nullptr, GetParent(button), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void paint_button_face(const DRAWITEMSTRUCT* di, const OwnerButtonLook& look) {
    if (!di || di->CtlType != ODT_BUTTON) return;
    HDC dc = di->hDC;
    const ThemePalette& pal = look.palette;
    const int id = static_cast<int>(di->CtlID);

    ButtonState st;
    st.disabled = (di->itemState & ODS_DISABLED) != 0;
    st.pressed = (di->itemState & ODS_SELECTED) != 0;
    // The "hot" window property only counts while the button is neither pressed nor disabled.
    st.hot = GetPropW(di->hwndItem, L"hot") != nullptr && !st.pressed && !st.disabled;
    st.selected = look.selected;
    ButtonColours colours = button_colours(pal, st, id == main_id::connect && look.connect_ready);
    rounded_face(dc, di->rcItem, colours);

    RECT content = di->rcItem;
    // Only the content moves; the face was drawn from the unshifted rectangle.
    if (st.pressed) OffsetRect(&content, 1, 1);
    SetBkMode(dc, TRANSPARENT);

    SpecialGlyph special = button_special_glyph(id);
    if (special != SpecialGlyph::none) {
        COLORREF c = glyph_colour(pal, special_glyph_accent(special), st.disabled, st.hot);
        if (special == SpecialGlyph::gear)
            paint_gear_glyph(dc, content, c, colours.face);
        else if (special == SpecialGlyph::refresh)
            paint_refresh_glyph(dc, centred_square(content, dpi_scale(16)), c);
        else
            paint_person_glyph(dc, content, c);
        // No font has been selected yet, so this early exit has nothing to restore.
        return;
    }

    // The size includes the terminator, so a caption is cut after 127 characters.
    wchar_t buf[128] = {};
    GetWindowTextW(di->hwndItem, buf, 128);
    std::wstring caption = buf;
    SetTextColor(dc, button_text_colour(pal, st));
    HGDIOBJ old_font = look.font ? SelectObject(dc, look.font) : nullptr;

    int icon = button_icon_for(id);
    // This button shows its icon only while its caption is empty.
    if (id == main_id::archive_letter && !caption.empty()) icon = 0;
    if (id == main_id::filter_rules) {
        // the filter button carries its caption on two lines
        int mid = (content.top + content.bottom) / 2;
        // Bottom-aligned above the middle and top-aligned below it, the two lines meet at mid.
        text_in(dc, L"Filter", RECT{content.left, content.top, content.right, mid}, DT_CENTER | DT_BOTTOM);
        text_in(dc, L"email/skrit", RECT{content.left, mid, content.right, content.bottom}, DT_CENTER | DT_TOP);
    } else if (icon == 0) {
        text_in(dc, caption, content, DT_CENTER | DT_VCENTER);
    } else if (!caption.empty()) {
        SIZE ext{};
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &ext);
        int side = dpi_scale(15), gap = dpi_scale(6);
        // Centres icon, gap and caption as one group: 120 px of width, a 59 px caption, gap 6 and
        // side 15 put the icon at 20 and the text at 41.
        int x = content.left + (content.right - content.left - ext.cx - gap - side) / 2;
        // A long caption would push the icon past the left edge; it is held at the margin and the
        // caption ends in an ellipsis instead.
        if (x < content.left + dpi_scale(4)) x = content.left + dpi_scale(4);
        int y = content.top + (content.bottom - content.top - side) / 2;
        paint_icon(dc, RECT{x, y, x + side, y + side}, icon, glyph_colour(pal, icon, st.disabled, st.hot), false);
        text_in(dc, caption, RECT{x + side + gap, content.top, content.right - dpi_scale(4), content.bottom},
                DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS);
    } else {
        bool filled = (icon == 12 || icon == 19 || icon == 20) && look.mark_filled;
        paint_icon(dc, centred_square(content, dpi_scale(16)), icon, glyph_colour(pal, icon, st.disabled, st.hot),
                   filled);
    }
    if (old_font) SelectObject(dc, old_font);
}
