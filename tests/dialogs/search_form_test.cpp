#include "dialogs/search_form.h"

#include <gtest/gtest.h>

TEST(SearchForm, SizeTextAndUnits) {
    struct Case {
        const char* text;
        int unit;
        int64_t bytes;
    } cases[] = {
        {"1,000", 1, 1024000},      // a thousand written with a comma, in KB
        {" 2 5 ", 2, 25},
        {"9999999", 2, 1000000},    // held at the cap
        {"12x", 0, 0},              // digits then a letter: no size condition
        {"", 0, 0},
        {"3", -1, 3 * 1048576},     // no unit chosen reads as MB
        {"0", 0, 0},
    };
    for (const Case& c : cases) {
        SearchForm f;
        f.size_text = c.text;
        f.size_unit = c.unit;
        EXPECT_EQ(search_criteria_from(f).size_bytes, c.bytes) << c.text;
    }
    SearchForm f;
    EXPECT_TRUE(search_criteria_from(f).larger);
    f.size_relation = 1;
    EXPECT_FALSE(search_criteria_from(f).larger);
}

TEST(SearchForm, DateOnlyWithAPeriodAndFolderInRange) {
    SearchForm f;
    f.from = "ann@far.test";
    f.words = "picnic";
    f.date_valid = true;
    f.year = 2026, f.month = 5, f.day = 1;
    f.within = 0;  // "Any time" ignores the date picker
    SearchCriteria c = search_criteria_from(f);
    EXPECT_EQ(c.days, 0);
    EXPECT_EQ(c.year, 0);
    EXPECT_EQ(c.from, "ann@far.test");
    EXPECT_EQ(c.words, "picnic");
    EXPECT_EQ(c.folder, 0);  // none chosen: All Mail
    f.within = 7;
    f.folder = 2;
    f.attachment = f.no_chats = true;
    c = search_criteria_from(f);
    EXPECT_EQ(c.days, 182);
    EXPECT_EQ(c.year, 2026);
    EXPECT_EQ(c.day, 1);
    EXPECT_EQ(c.folder, 2);
    EXPECT_TRUE(c.attachment && c.no_chats);
    f.within = 9;
    f.folder = 7;
    c = search_criteria_from(f);
    EXPECT_EQ(c.days, 0);
    EXPECT_EQ(c.month, 0);
    EXPECT_EQ(c.folder, 0);
}
