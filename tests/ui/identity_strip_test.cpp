#include "ui/identity_strip.h"

#include <gtest/gtest.h>

TEST(IdentityStrip, BalanceTexts) {
    const std::tuple<int64_t, bool, const char*> cases[] = {
        {150000000, true, "1.5 bsv"}, {100000000, true, "1.0 bsv"}, {0, true, "0.0 bsv"},
        {1, true, "0.00000001 bsv"},  {2100000000000000, true, "21000000.0 bsv"},
        {0, false, "0 sats"},         {12345, false, "12345 sats"}, {-1, false, ""}, {-1, true, ""}};
    for (const auto& [sats, bsv, text] : cases) EXPECT_EQ(spend_balance_text(sats, bsv), text) << sats;
}

TEST(IdentityStrip, GlyphsFollowTheVisibleTextAndStayInTheRow) {
    const UiRect row{10, 20, 310, 42};
    const UiRect area{10, 20, 288, 42};  // row less 22 px for the glyph
    // Short text: right after it, vertically centred.
    EXPECT_EQ(copy_glyph_square(row, area, 100, 12, 6), (UiRect{116, 25, 128, 37}));
    // A text cut with an ellipsis: after the text area, never beyond the row.
    EXPECT_EQ(copy_glyph_square(row, area, 900, 12, 6), (UiRect{294, 25, 306, 37}));
    // A text area as wide as the row: pulled back so the glyph ends at the row's edge.
    UiRect pulled = copy_glyph_square(row, row, 900, 12, 6);
    EXPECT_EQ(pulled, (UiRect{298, 25, 310, 37}));
    // The refresh glyph keeps 4 px inside the row.
    const UiRect spend_row{10, 64, 310, 86};
    EXPECT_EQ(refresh_glyph_square(spend_row, UiRect{10, 64, 282, 86}, 900, 14, 8, 4), (UiRect{290, 68, 304, 82}));
    EXPECT_EQ(refresh_glyph_square(spend_row, spend_row, 900, 14, 8, 4), (UiRect{292, 68, 306, 82}));
}

TEST(IdentityStrip, HitSlop) {
    const UiRect glyph{100, 100, 112, 112};
    EXPECT_TRUE(hit_grown(glyph, 6, 95, 100));    // 5 px left of the refresh glyph still hits
    EXPECT_FALSE(hit_grown(glyph, 4, 95, 100));   // the copy glyph grows by 4 only
    EXPECT_TRUE(hit_grown(glyph, 4, 115, 111));
    EXPECT_FALSE(hit_grown(glyph, 4, 116, 111));
    EXPECT_FALSE(hit_grown(UiRect{}, 6, 0, 0));
}

TEST(IdentityStrip, AutomaticPayAsChangesOnlyWhatItMust) {
    struct Case {
        const char* before;
        bool picked, kept;
        const char* automatic;
        const char* after;
        bool changed;
    } cases[] = {
        // the timer's usual tick: the same automatic value, nothing to save
        {"me@house.test", false, false, "me@house.test", "me@house.test", false},
        {"", false, false, "me@house.test", "me@house.test", true},
        // the user's own pick stands while it is still theirs
        {"b@two.test", true, true, "", "b@two.test", false},
        {"gone@two.test", true, false, "me@house.test", "me@house.test", true},
        // a pick that equals the automatic value still ends being a pick
        {"me@house.test", true, false, "me@house.test", "me@house.test", true},
    };
    for (const Case& c : cases) {
        std::string pay_as = c.before;
        bool picked = c.picked;
        EXPECT_EQ(apply_automatic_pay_as(pay_as, picked, c.kept, c.automatic), c.changed) << c.before;
        EXPECT_EQ(pay_as, c.after) << c.before;
        EXPECT_EQ(picked, c.picked && c.kept) << c.before;
    }
}

TEST(IdentityStrip, PayAsPick) {
    EXPECT_EQ(pick_pay_as({"a@one.test", "Me@Two.Test"}, "me@two.test", "me@house.test"), "Me@Two.Test");
    EXPECT_EQ(pick_pay_as({"a@one.test", "b@two.test"}, "me@two.test", "me@house.test"), "a@one.test");
    EXPECT_EQ(pick_pay_as({}, "me@two.test", "me@house.test"), "me@house.test");
    EXPECT_EQ(pick_pay_as({}, "", ""), "");
}
