/*
 * Computes the strip's texts, glyph squares and pay-as choice from its arguments alone, so the
 * window code supplies measured widths and scaled sizes. Both glyph functions share one placement
 * helper and differ only in the inset. pick_pay_as proposes an identity and apply_automatic_pay_as
 * decides whether it replaces the current one.
 */
#include "ui/identity_strip.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// Folds only A to Z, and an empty string matches nothing, not even another empty one.
bool same_nocase(const std::string& a, const std::string& b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Width is capped at the area because longer text is cut there. In a row from 0 to 200 with s 12,
// gap 6 and inset 0, text 50 wide puts the square at 56; text 190 wide would end at 208, so it
// moves back to 188.
UiRect glyph_after(const UiRect& row, const UiRect& area, int width, int s, int gap, int inset) {
    int left = area.left + std::min(width, area.width()) + gap;
    if (row.right - inset < left + s) left = row.right - s - inset;
    int top = row.top + (row.height() - s) / 2;
    return {left, top, left + s, top + s};
}

}  // namespace

std::string spend_balance_text(int64_t sats, bool bsv) {
    if (sats < 0) return {};
    if (!bsv) return std::to_string(sats) + " sats";
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ".%08" PRIu64, static_cast<uint64_t>(sats) / 100000000u,
                  static_cast<uint64_t>(sats) % 100000000u);
    // 150000000 sats give "1.50000000", trimmed to "1.5"; 100000000 trim to "1." and get one zero
    // back.
    std::string out = text;
    while (out.size() > 2 && out.back() == '0') out.pop_back();
    if (out.back() == '.') out += '0';
    return out + " bsv";
}

UiRect copy_glyph_square(const UiRect& row, const UiRect& text_area, int text_width, int s, int gap) {
    return glyph_after(row, text_area, text_width, s, gap, 0);
}

UiRect refresh_glyph_square(const UiRect& row, const UiRect& label_area, int label_width, int s, int gap, int inset) {
    return glyph_after(row, label_area, label_width, s, gap, inset);
}

bool hit_grown(const UiRect& r, int grow, int x, int y) {
    if (r.empty()) return false;
    return x >= r.left - grow && x < r.right + grow && y >= r.top - grow && y < r.bottom + grow;
}

std::string pick_pay_as(const std::vector<std::string>& others, const std::string& mailbox_user,
                        const std::string& house_paymail) {
    for (const std::string& p : others)
        if (same_nocase(p, mailbox_user)) return p;
    return others.empty() ? house_paymail : others.front();
}

bool apply_automatic_pay_as(std::string& pay_as, bool& pay_picked, bool kept, const std::string& automatic) {
    if (pay_picked && kept) return false;
    const bool changed = pay_as != automatic || pay_picked;
    pay_as = automatic;
    pay_picked = false;
    return changed;
}
