/*
 * Checks two groups of plain functions without opening a window: the avatar disc's key, colour
 * index and initial, and the filter popup's rows, whose positions come from a scaling function
 * passed in, so that a test can choose the scale.
 */
#include "ui/filter_popup.h"
#include "ui/letter_rows.h"

#include <gtest/gtest.h>

namespace {

TEST(AvatarDisc, ColourByHashAndInitial) {
    EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
    EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
    EXPECT_EQ(avatar_colour_index("bob@example.com"), 3);
    // without a paymail, names that differ only in case share a colour; a paymail wins over the name
    EXPECT_EQ(avatar_key("", "Alice Smith"), "alice smith");
    EXPECT_EQ(avatar_colour_index(avatar_key("", "ALICE SMITH")), avatar_colour_index(avatar_key("", "alice smith")));
    EXPECT_EQ(avatar_key("alice@house.test", "Alice"), "alice@house.test");
    EXPECT_EQ(avatar_initial(L"\"<'bob"), L'b');
    EXPECT_EQ(avatar_initial(L"  \"\" "), L'?');
    EXPECT_EQ(avatar_initial(L""), L'?');
    // The constant holds blue in the high byte and red in the low one, the COLORREF order, so
    // #C4404A is written 0x4A40C4.
    EXPECT_EQ(avatar_disc_colours[0], 0x4A40C4u);  // #C4404A
}

int unscaled(int px) { return px; }
int doubled(int px) { return px * 2; }

TEST(FilterPopupRows, ItemsTicksAndBands) {
    std::vector<FilterItem> items = make_filter_items(4, 1, 180, unscaled);
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[3].id, 4105);
    EXPECT_TRUE(items[3].checked);
    EXPECT_TRUE(items[9].checked);  // "Oldest first"
    int ticked = 0;
    for (const auto& it : items) ticked += it.checked;
    EXPECT_EQ(ticked, 2);
    EXPECT_EQ(items[0].top, 4);
    EXPECT_EQ(items[6].kind, 2);
    EXPECT_EQ(items[6].bottom - items[6].top, 10);
    EXPECT_EQ(items[7].bottom - items[7].top, 24);
    EXPECT_EQ(filter_popup_height(items, unscaled), 4 + 6 * 30 + 10 + 24 + 4 * 30 + 4);
    EXPECT_EQ(filter_choice_at(items, 3), -1);
    EXPECT_EQ(filter_choice_at(items, 4), 0);
    EXPECT_EQ(filter_choice_at(items, 190), -1);  // the separator
    EXPECT_EQ(filter_choice_at(items, 200), -1);  // the heading
    // The sort rows start at 4 + 180 + 10 + 24 = 218, so y 262 falls in the second one, 248 to
    // 278, which is items[9].
    EXPECT_EQ(items[filter_choice_at(items, 262)].id, 4112);
    // no row picks the Sent filter
    for (const auto& it : items) EXPECT_NE(it.id, 4104);
    // The padding of 4 and the 30 of row 0 are both scaled: 8 + 60.
    EXPECT_EQ(make_filter_items(0, 0, 100, doubled)[1].top, 8 + 60);
}

}  // namespace
