// The identity strip of the header band: its rows, the copy and refresh glyphs with their hit
// tests, copying an identity, the automatic pay-as pick and the panel refresh after a change of
// account, wallet or pay-as identity. Painting reads only what is already in memory (the published
// wallet view), so a paint never writes a file or waits for the wallet.
#include "ui/identity_strip_win.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "paymail/identity_helpers.h"
#include "ui/identity_strip.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/refresh_glyph_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "view/letter_view.h"
#include "wallet/session_ops.h"
#include "wallet/wallet_view.h"

#include <mutex>

// Starting below 0 makes spend_balance_text return an empty string, so paint_spend_line shows no
// amount until one is written.
int64_t spend_balance = -1;

namespace {

// Where the last paint put the glyphs; the hit tests read these, and an empty rectangle can't be
// hit.
RECT copy_glyph_rects[3] = {};
RECT refresh_glyph_rect = {};
// The identity update_identity_panel last resolved, kept so that repeated calls with the same one
// don't start another search.
std::string shown_identity;

constexpr UINT kRowText = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;

UiRect to_ui(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT to_rect(const UiRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Measures with the font selected in dc, so it must be the font the text is drawn with, or the
// glyph lands in the wrong place.
int text_width(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

void draw_text(HDC dc, const std::wstring& text, RECT area) {
    if (area.right > area.left) DrawTextW(dc, text.c_str(), -1, &area, kRowText);
}

// Two overlapping squares, the front one filled so that it hides the corner of the back one. With
// s 12 the offset is 3: the back spans 3 to 12 across and 0 to 9 down, the front 0 to 9 across and
// 3 to 12 down.
void draw_copy_glyph(HDC dc, const RECT& g) {
    const int s = g.right - g.left;
    const int o = s < 9 ? 2 : s / 4;
    HPEN pen = CreatePen(PS_SOLID, 1, theme_is_light() ? RGB(0x4E, 0x81, 0xA8) : RGB(0x60, 0xB0, 0xF0));
    HBRUSH fill = CreateSolidBrush(palette(2));
    HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, fill);
    Rectangle(dc, g.left + o, g.top, g.right, g.bottom - o);
    Rectangle(dc, g.left, g.top + o, g.right - o, g.bottom);
    // The old objects go back into dc first, since a pen or brush must not be deleted while
    // selected.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(fill);
}

// The identity the strip stands for: pay_as, else the wallet's house paymail.
std::string current_identity() {
    if (!tw_vorn_is_ready()) return {};
    return pay_as.empty() ? tw_vorn_house_paymail() : pay_as;
}

}  // namespace

// Returns the rows in UTF-8 and stores them as wide text in identity_rows, which
// paint_identity_row and copy_identity read. The third row is left empty, so it gets no copy
// glyph.
std::vector<std::string> build_identities() {
    std::vector<std::string> rows{user, "", ""};
    if (wallet_view_ready()) rows[1] = pay_as.empty() ? wallet_view().paymail : pay_as;
    for (int i = 0; i < 3; ++i) identity_rows[i] = from_utf8(rows[static_cast<size_t>(i)]);
    return rows;
}

void paint_identity_row(HDC dc, const RECT& row, const std::wstring& text, const std::wstring& trailing, int index) {
    const bool glyph = index >= 0 && index <= 2 && !identity_rows[index].empty();
    // Cleared before anything is drawn, so a row that has lost its identity doesn't keep a
    // clickable spot from an earlier paint.
    if (index >= 0 && index <= 2) copy_glyph_rects[index] = RECT{};
    RECT area = row;
    // Before scaling, 22 covers the gap of 6 and the glyph of 12 with 4 to spare, so even text cut
    // short leaves room for the glyph.
    if (glyph) area.right -= dpi_scale(22);
    draw_text(dc, text, area);
    if (!glyph) return;
    UiRect g = copy_glyph_square(to_ui(row), to_ui(area), text_width(dc, text), dpi_scale(12), dpi_scale(6));
    RECT square = to_rect(g);
    draw_copy_glyph(dc, square);
    copy_glyph_rects[index] = square;
    if (!trailing.empty()) draw_text(dc, trailing, RECT{square.right + dpi_scale(6), row.top, row.right, row.bottom});
}

// The label gives up 28 before scaling: gap 8, glyph 14 and inset 4 make 26. The balance then
// takes whatever is left of the row to the right of the glyph.
void paint_spend_line(HDC dc, const RECT& row) {
    refresh_glyph_rect = RECT{};
    RECT label = row;
    label.right -= dpi_scale(28);
    const std::wstring text = L"Quillet spend address";
    draw_text(dc, text, label);
    UiRect g = refresh_glyph_square(to_ui(row), to_ui(label), text_width(dc, text), dpi_scale(14), dpi_scale(8),
                                    dpi_scale(4));
    RECT square = to_rect(g);
    paint_refresh_glyph(dc, square, palette(7));
    refresh_glyph_rect = square;
    const std::string balance = spend_balance_text(spend_balance, fund_bsv);
    if (!balance.empty()) draw_text(dc, from_utf8(balance), RECT{square.right + dpi_scale(6), row.top, row.right, row.bottom});
}

bool hit_refresh_glyph(POINT pt) { return hit_grown(to_ui(refresh_glyph_rect), dpi_scale(6), pt.x, pt.y); }

// Where the grown squares of two rows overlap, the lower index wins. The row pointer may be null
// when only the hit matters.
bool hit_copy_glyph(POINT pt, int* row) {
    for (int i = 0; i < 3; ++i) {
        if (!hit_grown(to_ui(copy_glyph_rects[i]), dpi_scale(4), pt.x, pt.y)) continue;
        if (row) *row = i;
        return true;
    }
    return false;
}

void copy_identity(int index) {
    if (index < 0 || index > 2 || identity_rows[index].empty() || !main_window) return;
    // The clipboard is opened with a real window because EmptyClipboard makes that window the
    // owner, and SetClipboardData fails without one.
    if (!OpenClipboard(main_window)) return;
    EmptyClipboard();
    const std::wstring& text = identity_rows[index];
    // CF_UNICODETEXT needs the terminating null, hence one character more than the text.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block) {
        if (void* p = GlobalLock(block)) {
            memcpy(p, text.c_str(), bytes);
            GlobalUnlock(block);
        }
        // On success the system owns the block and it must not be freed here; only a refused block
        // is still ours.
        if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    }
    CloseClipboard();
    set_status(L"Copied.");
}

void choose_pay_as() {
    if (!tw_vorn_is_ready()) return;
    {
        // the send worker reads pay_as under state_mutex; the wallet's lock comes after it
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // The address is looked up only when the user has picked one; a pick that is no longer
        // theirs gives way to the automatic choice.
        const bool kept = pay_picked && is_my_address(pay_as);
        // When the pick is kept, the empty string is never used, as apply_automatic_pay_as returns
        // before reading it.
        const std::string automatic = kept ? std::string() : pick_pay_as(my_other_paymails(), user, tw_vorn_house_paymail());
        if (apply_automatic_pay_as(pay_as, pay_picked, kept, automatic)) save_state();
    }
    // Runs after the lock's scope has ended, so repainting and refilling the box don't hold up the
    // send worker.
    update_identity_panel();
    if (refill_pay_as_combo) refill_pay_as_combo();
}

// The button and the header band are refreshed on every call; the search and the letter list only
// when the identity has changed. A wallet that is not ready counts as an empty identity, which
// clears the old handle.
void update_identity_panel() {
    const bool ready = tw_vorn_is_ready();
    if (main_window) {
        if (HWND button = GetDlgItem(main_window, main_id::connect)) {
            SetWindowTextW(button, ready ? L"Disconnect" : L"Connect");
            InvalidateRect(button, nullptr, FALSE);
        }
        RECT client;
        GetClientRect(main_window, &client);
        RECT band = header_band_rect(client);
        InvalidateRect(main_window, &band, FALSE);
    }
    const std::string current = ready ? current_identity() : std::string();
    if (current == shown_identity) return;
    shown_identity = current;
    // Comes before the rebuild because a handle found in the contacts is set at once and the list
    // can show it; a worker's answer triggers its own rebuild in on_house_paymail_result.
    start_identity_resolve(current);
    if (skrit_mode && main_window && GetDlgItem(main_window, kLetterListId)) {
        rebuild_letter_list();
        show_letter();
    }
}
