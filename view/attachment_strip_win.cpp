/*
 * Paints the shown letter's attachments as a row of labelled chips and maps mouse points back to
 * them. Painting stores each chip's rectangle in attachment_chip_rects, and the hit test and the
 * opening of an attachment read only those, so they answer for the last paint. Rectangle, label
 * and attachment share one index, an order the layout must keep.
 */
#include "core/text_helpers.h"
#include "view/attachment_rules.h"
#include "view/attachment_strip.h"
#include "view/letter_view_win.h"

bool shown_letter_has_attachments() { return !shown_attachments.empty(); }

bool hit_attachment_chip(POINT pt) {
    for (const ChipRect& r : attachment_chip_rects)
        if (r.contains(pt.x, pt.y)) return true;
    return false;
}

void open_attachment_at(POINT pt) {
    for (size_t i = 0; i < attachment_chip_rects.size(); ++i) {
        if (attachment_chip_rects[i].contains(pt.x, pt.y)) {
            open_attachment(i);
            return;
        }
    }
}

void paint_attachment_strip(HDC dc, const RECT& strip, HFONT font, int dpi, COLORREF fill, COLORREF text,
                            COLORREF outline) {
    // Old rectangles go before the early return, so a letter without attachments or a strip
    // without height leaves no earlier chip to click.
    attachment_chip_rects.assign(shown_attachments.size(), ChipRect{});
    if (shown_attachments.empty() || strip.bottom <= strip.top) return;
    HBRUSH face = CreateSolidBrush(fill);
    FillRect(dc, &strip, face);
    DeleteObject(face);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    HGDIOBJ old_font = SelectObject(dc, font);

    std::vector<std::wstring> labels;
    std::vector<int> widths;
    for (const Attachment& a : shown_attachments) {
        labels.push_back(from_utf8(attachment_label(a)));
        SIZE size{};
        // Measured with the font already selected, so the widths match what DrawTextW draws below.
        GetTextExtentPoint32W(dc, labels.back().c_str(), static_cast<int>(labels.back().size()), &size);
        widths.push_back(size.cx);
    }
    attachment_chip_rects =
        layout_attachment_chips(ChipRect{strip.left, strip.top, strip.right, strip.bottom}, widths, dpi);

    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (size_t i = 0; i < attachment_chip_rects.size(); ++i) {
        const ChipRect& c = attachment_chip_rects[i];
        if (c.empty()) break;  // the first chip that did not fit, and all after it
        RoundRect(dc, c.left, c.top, c.right, c.bottom, 8, 8);
        RECT r{c.left, c.top, c.right, c.bottom};
        // DT_NOPREFIX keeps an ampersand in a label as itself instead of underlining the next
        // letter.
        DrawTextW(dc, labels[i].c_str(), static_cast<int>(labels[i].size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The pen must be out of the DC before DeleteObject can free it; the stock brush needs no
    // deletion.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    SelectObject(dc, old_font);
}
