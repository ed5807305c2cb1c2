// The letter list's row painter and the round avatar of each row.
#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "mail/header_decode.h"
#include "ui/avatar_lookup.h"
#include "ui/controls_win.h"
#include "ui/gdiplus_win.h"
#include "ui/icon_painter_win.h"
#include "ui/identity_strip_win.h"
#include "ui/letter_dates.h"
#include "ui/letter_rows.h"
#include "ui/letter_views.h"
#include "ui/main_window_parts_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

namespace {

// Null when the row has no entry in row_map or the entry lies beyond the view; the painter then
// draws just the background, tick box and separator. The caller must hold state_mutex for as long
// as it uses the pointer.
const Letter* row_letter(int row) {
    if (row < 0 || static_cast<size_t>(row) >= row_map.size()) return nullptr;
    const std::vector<Letter>& view = current_view_letters();
    uint64_t index = row_map[static_cast<size_t>(row)];
    return index < view.size() ? &view[index] : nullptr;
}

// The recipient for one's own letters, else the sender. The reference lives only as long as the
// letter.
const std::string& other_party(const Letter& l) { return l.outgoing || l.sent_copy ? l.to : l.from; }

void line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void draw_row_text(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, RECT r, UINT flags) {
    SelectObject(dc, font);
    SetTextColor(dc, colour);
    // DT_NOPREFIX draws an "&" in a name or subject as it is instead of underlining the next
    // character. Text too long for the rectangle ends in an ellipsis.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace

void paint_avatar(HDC dc, const RECT& box, const Letter& letter) {
    std::string name = sender_display_name(other_party(letter));
    // A fetched picture is drawn inside the circle; until one arrives the row shows its disc and initial.
    std::string paymail = avatar_paymail_for(letter);
    request_avatar(paymail);
    int width = box.right - box.left, height = box.bottom - box.top;
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    // Without a paymail, or while no picture is there, the code falls through to the disc.
    if (Gdiplus::Bitmap* picture = paymail.empty() ? nullptr : avatar_picture(avatar_request_address(paymail))) {
        Gdiplus::GraphicsPath circle;
        // One less than the size, because the outline takes in its far edge: a box 34 wide is
        // covered from left to left + 33.
        circle.AddEllipse(box.left, box.top, width - 1, height - 1);
        g.SetClip(&circle);
        g.DrawImage(picture, box.left, box.top, width, height);
        return;
    }
    // The colour depends on nothing but the paymail or name, so a correspondent keeps the same
    // disc from one paint to the next.
    uint32_t colour = avatar_disc_colours[avatar_colour_index(avatar_key(paymail, name))];
    Gdiplus::SolidBrush disc(gdip_colour(colour));
    g.FillEllipse(&disc, box.left, box.top, width - 1, height - 1);
    // One UTF-16 unit, and "?" for an empty name, so there is something to draw in either case.
    std::wstring initial(1, avatar_initial(from_utf8(name)));
    CharUpperBuffW(initial.data(), 1);
    Gdiplus::FontFamily family(L"Segoe UI");
    const Gdiplus::FontFamily* use = family.IsAvailable() ? &family : Gdiplus::FontFamily::GenericSansSerif();
    // The size follows the box in pixels: a height of 34 gives about 15.6.
    Gdiplus::Font font(use, 0.46f * static_cast<float>(height), Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush ink(Gdiplus::Color(255, 0xFF, 0xF8, 0xF0));
    Gdiplus::RectF area(static_cast<float>(box.left), static_cast<float>(box.top + 1), static_cast<float>(width),
                        static_cast<float>(height));
    g.DrawString(initial.c_str(), 1, &font, area, &format, &ink);
}

void paint_letter_row(const DRAWITEMSTRUCT* di) {
    // An owner-drawn list box sends -1 when it is empty and only its focus is to be drawn.
    if (!di || di->itemID == static_cast<UINT>(-1)) return;
    HDC dc = di->hDC;
    // RestoreDC at the end brings back the caller's font, colours, background mode and clip area
    // in one step.
    int saved = SaveDC(dc);
    RECT client;
    GetClientRect(di->hwndItem, &client);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    RECT row = di->rcItem;
    HBRUSH back = CreateSolidBrush(palette((di->itemState & ODS_SELECTED) ? 2 : 3));
    FillRect(dc, &row, back);
    DeleteObject(back);

    // Held until the row is finished, since `letter` points into a vector that another holder of
    // the lock could refill.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    const Letter* letter = row_letter(static_cast<int>(di->itemID));
    int cy = (row.top + row.bottom) / 2;
    // A square of 14 units from 10 to 24, which lies within the 32 units that letter_list_proc
    // takes as the tick strip. Widen or move one and the other must follow.
    RECT tick_box{row.left + dpi_scale(10), cy - dpi_scale(7), row.left + dpi_scale(24), cy + dpi_scale(7)};
    HPEN outline = CreatePen(PS_SOLID, 1, palette(4));
    SelectObject(dc, outline);
    // With a hollow brush Rectangle draws just the outline and keeps the row's background.
    SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(dc, tick_box.left, tick_box.top, tick_box.right, tick_box.bottom);
    if (letter && letter->ticked) {
        HPEN tick = CreatePen(PS_SOLID, 2, palette(7));
        SelectObject(dc, tick);
        POINT pts[3] = {{tick_box.left + dpi_scale(3), cy},
                        {tick_box.left + dpi_scale(6), cy + dpi_scale(4)},
                        {tick_box.right - dpi_scale(3), tick_box.top + dpi_scale(3)}};
        Polyline(dc, pts, 3);
        // A pen still selected into a DC can't be deleted, so another one is selected first. The
        // stock pen below does the same for the outline and the separator.
        SelectObject(dc, outline);
        DeleteObject(tick);
    }
    HPEN separator = CreatePen(PS_SOLID, 1, RGB(0x78, 0x78, 0x78));
    SelectObject(dc, separator);
    line(dc, row.left, row.bottom - 1, row.right, row.bottom - 1);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(outline);
    DeleteObject(separator);

    if (letter) {
        RECT avatar{tick_box.right + dpi_scale(8), cy - dpi_scale(17), tick_box.right + dpi_scale(42), cy + dpi_scale(17)};
        paint_avatar(dc, avatar, *letter);
        // Widths are taken from the right edge: flag, then date, and the name gets the rest. In a
        // row 500 wide at scale 1, the name runs from 74 to 324 and the date from 332 to 494. A
        // flag shifts these right ends to 304 and 474 and sits at 478 to 492 itself.
        int flag_w = letter->flagged ? dpi_scale(20) : 0;
        int date_w = dpi_scale(168);
        RECT name{avatar.right + dpi_scale(8), row.top + dpi_scale(4), row.right - dpi_scale(8) - flag_w - date_w,
                  row.top + dpi_scale(24)};
        RECT date{row.right - flag_w - date_w, name.top, row.right - dpi_scale(6) - flag_w, name.bottom};
        RECT subject{name.left, name.bottom + dpi_scale(2), row.right - dpi_scale(8), row.bottom - dpi_scale(4)};
        if (letter->flagged) {
            int side = dpi_scale(14);
            RECT flag{row.right - dpi_scale(8) - side, row.top + dpi_scale(8), row.right - dpi_scale(8),
                      row.top + dpi_scale(8) + side};
            paint_icon(dc, flag, 12, theme_is_light() ? RGB(0xAB, 0x4A, 0x63) : RGB(0xE8, 0x60, 0x8C), true);
        }
        SetBkMode(dc, TRANSPARENT);
        // The same test as in other_party: one's own letters show the recipient and don't take the
        // unread colour.
        bool mine = letter->outgoing || letter->sent_copy;
        std::wstring who = from_utf8(sender_display_name(other_party(*letter)));
        draw_row_text(dc, ui_font, palette(letter->unread && !mine ? 7 : 5), who, name, DT_VCENTER);
        std::wstring title = from_utf8(decode_encoded_words(letter->subject));
        if (title.empty()) title = L"(no subject)";
        draw_row_text(dc, ui_font, palette(6), title, subject, DT_TOP);
        draw_row_text(dc, small_font, palette(6), letter_date_text(letter->date), date, DT_RIGHT | DT_VCENTER);
    }
    RestoreDC(dc, saved);
}
