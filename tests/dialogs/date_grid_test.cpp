/*
 * Checks the date picker's arithmetic: month lengths and first weekdays, the pixel cells laid out
 * from them, month stepping, and the month a field's text opens on. Weekdays count from Sunday as
 * 0, and that number is also the position of the 1st in the grid. All results are plain values, so
 * no window is needed.
 */
#include "dialogs/date_grid.h"
#include "dialogs/calendar_grid.h"

#include <gtest/gtest.h>

namespace {

TEST(DateGrid, CountsDaysAndFirstWeekdays) {
    struct Case {
        int year, month, days, first;
    } cases[] = {
        {2024, 2, 29, 4},   // leap year, starts on Thursday
        {2100, 2, 28, 1},   // divisible by 100, not by 400
        {2000, 2, 29, 2},   // divisible by 400
        {2023, 2, 28, 3},
        {2031, 7, 31, 2},
        {1990, 1, 31, 1},
        {2100, 12, 31, 3},
        {2024, 4, 30, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(month_days(c.year, c.month), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(first_weekday(c.year, c.month), c.first) << c.year << "-" << c.month;
    }
}

TEST(DateGrid, PlacesDaysInCellsAndFindsThem) {
    auto cells = picker_cells(2024, 2);  // 1st on Thursday: position 4
    EXPECT_TRUE(cells[3].empty());
    EXPECT_EQ(cells[4].day, 1);
    EXPECT_EQ(cells[4].left, 170);
    EXPECT_EQ(cells[4].top, 62);
    EXPECT_EQ(cells[4].right, 207);
    EXPECT_EQ(cells[4].bottom, 89);
    // The 1st is at position 4, so day 29 is at 4 + 29 - 1 = 32.
    EXPECT_EQ(cells[32].day, 29);
    EXPECT_TRUE(cells[33].empty());
    EXPECT_EQ(grid_cell_at(cells, 170, 62), 4);
    // The right edge, 207, is outside the cell.
    EXPECT_EQ(grid_cell_at(cells, 207, 70), -1);  // the 3-px gap between cells
    EXPECT_EQ(grid_cell_at(cells, 20, 70), -1);   // an empty position
    EXPECT_EQ(kPickerWidth, 297);
    EXPECT_EQ(kPickerHeight, 249);
}

TEST(DateGrid, StepsMonthsWithinTheShownYears) {
    MonthShown m = next_month({2024, 12});
    EXPECT_EQ(m.year, 2025);
    EXPECT_EQ(m.month, 1);
    m = previous_month({2024, 1});
    EXPECT_EQ(m.year, 2023);
    EXPECT_EQ(m.month, 12);
    // At either end of the range, 1990 to 2100, the step returns the month unchanged.
    m = next_month({2100, 12});
    EXPECT_EQ(m.year, 2100);
    EXPECT_EQ(m.month, 12);
    m = previous_month({1990, 1});
    EXPECT_EQ(m.year, 1990);
    EXPECT_EQ(m.month, 1);
}

TEST(DateGrid, OpensOnTheFieldsMonthOrToday) {
    MonthShown today{2026, 12};
    MonthShown m = month_for_field("2031-07-04", today);
    EXPECT_EQ(m.year, 2031);
    EXPECT_EQ(m.month, 7);
    // A missing zero or a day the month lacks is refused like free text, and today's month is
    // used.
    for (const char* bad : {"", "2031-7-4", "2031-02-30", "tomorrow"}) {
        m = month_for_field(bad, today);
        EXPECT_EQ(m.year, 2026) << bad;
        EXPECT_EQ(m.month, 12) << bad;
    }
    EXPECT_EQ(grid_date_text(2031, 7, 4), "2031-07-04");
}

}  // namespace
