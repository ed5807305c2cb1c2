/*
 * Computes where the write window's controls and file chips go, and tests typed token counts.
 * write_layout works from both ends: the address and subject rows hang from the top, the block
 * measured by write_bottom_block sits at the bottom, and the letter edit takes the height between.
 * The minimum height uses the same block, so a change to the lower controls has to be made in both
 * places. layout_file_chips works on its own, inside the strip.
 */
#include "dialogs/write_layout.h"

#include "core/text_helpers.h"
#include "ui/write_window_ids.h"

#include <algorithm>

int write_bottom_block(bool skrit_layout, const Scale& s) {
    // At 96 DPI a row is 18 + 6 + 16 + 24 = 64 and the common part is 128 + 48 + 32 + 36 = 244.
    // Skrit adds 18 + 64, e-mail adds 32 + 64 + 64 + 8.
    int row = s(18) + s(6) + 2 * s(8) + s(24);
    int common = 2 * row + (s(32) + s(16)) + s(32) + s(36);
    if (skrit_layout) return common + s(18) + row;
    return common + s(32) + row + s(64) + s(8);
}

int write_min_client_w(const Scale& s) { return s(440); }

int write_min_client_h(bool skrit_layout, const Scale& s) {
    int top = s(72) + 5 * (s(8) + s(18) + s(6) + s(24)) + s(18) + s(6) + s(56);
    return top + write_bottom_block(skrit_layout, s);
}

int write_default_client_h(bool skrit_layout, const Scale& s) { return s(skrit_layout ? 842 : 886); }

std::vector<WriteRect> write_layout(int cw, int ch, bool skrit_layout, const Scale& s) {
    std::vector<WriteRect> out;
    if (cw < s(40) || ch < s(40)) return out;
    int x = s(18);
    int w = std::max(cw - s(36), s(220));
    auto put = [&](int id, int px, int py, int pw, int ph) { out.push_back({id, px, py, pw, ph}); };
    put(write_id::people_button, cw - s(46), s(8), s(32), s(32));
    const int rows[][3] = {{write_id::to_label, write_id::to, 56},
                           {write_id::cc_label, write_id::cc, 112},
                           {write_id::subject_label, write_id::subject, 168},
                           {write_id::date_label, write_id::date, 224},
                           {write_id::calendar_subject_label, write_id::calendar_subject, 280}};
    for (const auto& r : rows) {
        put(r[0], x, s(r[2]), w, s(18));
        put(r[1], x, s(r[2] + 24), r[1] == write_id::date ? s(160) : w, s(24));
        // One pixel above the date field and two taller, which centres the button on it: 247 to
        // 273 against 248 to 272.
        if (r[1] == write_id::date) put(write_id::date_button, x + s(168), s(247), s(32), s(26));
    }
    put(write_id::letter_label, x, s(336), w, s(18));
    // The floor of 440 keeps the letter edit at least 72 high at 96 DPI. An e-mail window 886 high
    // gives b = 886 - 412 = 474 and a letter edit of 106.
    int b = std::max(ch - write_bottom_block(skrit_layout, s), s(440));
    put(write_id::letter, x, s(360), w, b - s(368));
    int y = b;
    if (!skrit_layout) {
        put(write_id::attach, x, y, s(120), s(32));
        put(write_id::file_strip, x, y + s(40), w, s(64));
        y += s(112);
    }
    put(write_id::sats_label, x, y, w, s(18));
    put(write_id::sats, x, y + s(24), s(140), s(24));
    y += s(56);
    if (skrit_layout) {
        put(write_id::skrit_note, x, y, w, s(18));
        y += s(26);
    }
    put(write_id::ordinal_label, x, y, w, s(18));
    put(write_id::ordinal, x, y + s(24), w, s(24));
    put(write_id::count_label, x, y + s(56), w, s(18));
    put(write_id::count, x, y + s(80), s(180), s(24));
    y += s(80);
    put(write_id::status, x, y + s(32), w, s(36));
    put(write_id::send_other, x, y + s(76), s(180), s(32));
    put(write_id::send, x, y + s(116), s(180), s(32));
    put(write_id::close, x + s(192), y + s(116), s(120), s(32));
    put(write_id::sending_dots, x + s(324), y + s(116), std::max(w - s(324), s(80)), s(32));
    return out;
}

bool is_multi_amount(const std::string& text) {
    if (!all_digits(text)) return false;
    size_t first = text.find_first_not_of('0');
    // The rest is compared as text, so a long number cannot overflow: "007" is multi, "001" is
    // not.
    std::string v = first == std::string::npos ? "0" : text.substr(first);
    return v != "0" && v != "1";
}

bool is_count_text(const std::string& text) {
    return all_digits(text) && text.find_first_not_of('0') != std::string::npos;
}

std::string more_chip_label(size_t hidden) { return "+" + std::to_string(hidden); }

ChipLayout layout_file_chips(const std::vector<int>& widths, int w, int h, const std::function<int(size_t)>& more_w,
                             const Scale& s) {
    ChipLayout out;
    out.files.resize(widths.size());
    const int left = s(2), top = s(4), row_h = s(26), gap_y = s(4), gap_x = s(8), right = w - s(2),
              bottom = h - s(2);
    struct Pos {
        int x, y;
    };
    // Places a chip of width cw at the cursor, wrapping once; false when it does not fit.
    auto place = [&](Pos& p, int cw, ChipBox& box) {
        // The wrap changes p even when the height test then fails, which is why callers pass a
        // copy.
        if (p.x + cw > right) p = {left, p.y + row_h + gap_y};
        if (p.y + row_h > bottom) return false;
        box = {p.x, p.y, p.x + cw, p.y + row_h};
        p.x += cw + gap_x;
        return true;
    };
    auto chip_w = [&](int label) { return std::min(label + s(16), s(180)); };
    Pos p{left, top};
    std::vector<Pos> before(widths.size());
    size_t shown = 0;
    for (; shown < widths.size(); ++shown) {
        before[shown] = p;
        Pos trial = p;
        // Stopping at the first misfit keeps the hidden files a tail of the list, even if a later,
        // narrower chip would fit.
        if (!place(trial, chip_w(widths[shown]), out.files[shown])) break;
        p = trial;
    }
    if (shown == widths.size()) return out;
    // Give back chips from the end until the "+N" chip fits where the next chip would start.
    while (true) {
        size_t hidden = widths.size() - shown;
        // Example at 96 DPI: labels 100, 100 and 100 wide in a 200 x 64 strip give chips of 116,
        // so two stack in two rows and the third fails. If the "+1" label is 14 wide, its chip is
        // 30 and fits at 126 to 156 in the second row.
        Pos trial = shown < widths.size() ? before[shown] : p;
        ChipBox more;
        // At shown == 0 the loop has to end, or the decrement would wrap around. If the chip did
        // not fit even then, more stays empty.
        if (place(trial, chip_w(more_w ? more_w(hidden) : 0), more) || shown == 0) {
            out.more = more;
            break;
        }
        --shown;
        out.files[shown] = {};
    }
    for (size_t i = shown; i < widths.size(); ++i) {
        out.files[i] = {};
        out.hidden.push_back(i);
    }
    return out;
}
