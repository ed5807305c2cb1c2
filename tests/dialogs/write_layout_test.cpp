/*
 * Tests the write window's layout as plain arithmetic, with no window open. Each function takes a
 * scaling function, so same gives the 96-DPI numbers and twice the 144-DPI ones. The expected
 * positions are built up from the client size and the height of the bottom block, which differs
 * between the e-mail and Skrit layouts. File chips are laid out separately from given label
 * widths.
 */
#include "dialogs/write_layout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

int same(int v) { return v; }
// Integer division drops the half: 25 becomes 37.
int twice(int v) { return v * 3 / 2; }  // 144 DPI

// Indexing the map with a missing id inserts an empty rect, so absence has to be tested with
// count().
std::map<int, WriteRect> by_id(const std::vector<WriteRect>& rects) {
    std::map<int, WriteRect> m;
    for (const WriteRect& r : rects) m[r.id] = r;
    return m;
}

TEST(WriteLayout, CountTexts) {
    struct Case {
        const char* text;
        bool multi, count;
    } cases[] = {
        {"", false, false},   {"0", false, false},  {"000", false, false}, {"1", false, true},
        {"001", false, true}, {"2", true, true},    {"500", true, true},   {"0500", true, true},
        {"1.5", false, false}, {"-3", false, false}, {"5,000", false, false}, {" 5", false, false},
    };
    // Leading zeros do not matter: "001" is a count but not a multiple amount, and "0500" is both.
    // Signs, spaces, points and commas fail both tests.
    for (const Case& c : cases) {
        EXPECT_EQ(is_multi_amount(c.text), c.multi) << c.text;
        EXPECT_EQ(is_count_text(c.text), c.count) << c.text;
    }
}

TEST(WriteLayout, BottomBlockAndMinimumSize) {
    EXPECT_EQ(write_bottom_block(true, same), 326);
    EXPECT_EQ(write_bottom_block(false, same), 412);
    EXPECT_EQ(write_min_client_w(same), 440);
    // The bottom block comes on top of a fixed 432, giving 758 for Skrit and 844 for e-mail; the
    // default heights lie above these.
    EXPECT_EQ(write_min_client_h(true, same), 432 + 326);
    EXPECT_EQ(write_min_client_h(false, same), 432 + 412);
    EXPECT_EQ(write_default_client_h(true, same), 842);
    EXPECT_EQ(write_default_client_h(false, same), 886);
    // Each term scaled on its own: 144 DPI is not 1.5 x the 96-DPI total when a term rounds.
    EXPECT_EQ(write_bottom_block(false, twice), 618);
}

TEST(WriteLayout, PlacesControlsForBothLayouts) {
    auto mail = by_id(write_layout(560, 886, false, same));
    EXPECT_EQ(mail[2210].x, 560 - 46);
    EXPECT_EQ(mail[2201].y, 80);
    EXPECT_EQ(mail[2201].w, 560 - 36);
    EXPECT_EQ(mail[2217].w, 160);
    EXPECT_EQ(mail[2219].x, 18 + 168);
    EXPECT_EQ(mail[2219].y, 247);
    int b = 886 - 412;
    EXPECT_EQ(mail[2203].y, 360);
    // b is 474, so the height is 106 and the control ends at 466, 8 above the bottom block.
    EXPECT_EQ(mail[2203].h, b - 368);
    EXPECT_EQ(mail[2233].y, b);
    EXPECT_EQ(mail[2234].y, b + 40);
    EXPECT_EQ(mail[2234].h, 64);
    EXPECT_EQ(mail[2204].y, b + 112 + 24);
    EXPECT_EQ(mail[2205].y, b + 168 + 24);
    EXPECT_EQ(mail[2206].y, b + 248 + 116);
    EXPECT_EQ(mail[2207].x, 18 + 192);
    EXPECT_EQ(mail[2220].w, 524 - 324);
    EXPECT_EQ(mail.count(2208), 0u);

    auto skrit = by_id(write_layout(560, 842, true, same));
    int sb = 842 - 326;
    // Skrit has no 2233 or 2234, so 2204 sits 24 below the block's top instead of 136.
    EXPECT_EQ(skrit.count(2233), 0u);
    EXPECT_EQ(skrit.count(2234), 0u);
    EXPECT_EQ(skrit[2204].y, sb + 24);
    EXPECT_EQ(skrit[2208].y, sb + 56);
    EXPECT_EQ(skrit[2205].y, sb + 82 + 24);
    EXPECT_EQ(skrit[2206].y, sb + 162 + 116);

    // A small client keeps the letter's bottom at 440 and the width at 220.
    auto tight = by_id(write_layout(100, 300, false, same));
    // 100 - 36 would be 64, so the floor of 220 applies; 220 - 324 is negative, so 2220 falls back
    // to 80.
    EXPECT_EQ(tight[2201].w, 220);
    EXPECT_EQ(tight[2233].y, 440);
    EXPECT_EQ(tight[2220].w, 80);
    // At a width of 39 no rects come back at all, not even the minimum ones.
    EXPECT_TRUE(write_layout(39, 800, false, same).empty());
}

// Stands in for measuring text at 8 px a character, counting the plus sign: "+5" is 16 wide.
std::function<int(size_t)> more_width() {
    return [](size_t n) { return static_cast<int>(std::to_string(n).size() + 1) * 8; };
}

TEST(WriteLayout, ChipsWrapAndTheRestGoBehindAPlusChip) {
    // Strip 300 x 64: rows at y 4 and 34; chips 100 wide (84 + 16), 8 apart.
    std::vector<int> widths(3, 84);
    ChipLayout fit = layout_file_chips(widths, 300, 64, more_width(), same);
    EXPECT_TRUE(fit.more.empty());
    EXPECT_EQ(fit.files[0].left, 2);
    EXPECT_EQ(fit.files[1].left, 110);
    EXPECT_EQ(fit.files[2].left, 2);  // 218 + 100 > 298: wraps
    EXPECT_EQ(fit.files[2].top, 34);

    // When the "+N" chip fits after the last chip that fits, it goes there.
    ChipLayout after = layout_file_chips(std::vector<int>(8, 84), 300, 64, more_width(), same);
    EXPECT_EQ(after.hidden.size(), 4u);
    EXPECT_EQ(after.more.left, 218);

    // Eight 136-px chips: two rows of two hold four; the fourth gives its place to "+5".
    ChipLayout over = layout_file_chips(std::vector<int>(8, 120), 300, 64, more_width(), same);
    ASSERT_FALSE(over.more.empty());
    EXPECT_EQ(over.more.left, 146);
    EXPECT_EQ(over.more.top, 34);
    EXPECT_EQ(over.hidden, (std::vector<size_t>{3, 4, 5, 6, 7}));
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(over.files[i].empty()) << i;
    // Hidden files keep an empty rect, so an index into files still matches the index of the file.
    for (size_t i = 3; i < 8; ++i) EXPECT_TRUE(over.files[i].empty()) << i;
    EXPECT_EQ(more_chip_label(over.hidden.size()), "+5");

    // Wide labels are cut to 180-px chips.
    ChipLayout wide = layout_file_chips({400}, 300, 64, more_width(), same);
    EXPECT_EQ(wide.files[0].right - wide.files[0].left, 180);
}

}  // namespace
