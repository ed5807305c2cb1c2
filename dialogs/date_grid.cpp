/*
 * Turns a year and month into clickable date cells and steps from month to month, with nothing
 * kept between calls. The caller passes the cells it got from picker_cells to grid_cell_at and
 * turns the day it finds into text with grid_date_text.
 */
#include "dialogs/date_grid.h"

#include "dialogs/calendar_grid.h"

#include "letters/calendar_notice.h"

#include <cstdio>

namespace {

// Testing the year is enough because a step moves one month: December 1989 becomes January 1990,
// and January 2101 becomes December 2100.
MonthShown clamp_month(MonthShown shown) {
    if (shown.year < 1990) return {1990, 1};
    if (shown.year > 2100) return {2100, 12};
    return shown;
}

}  // namespace

int month_days(int year, int month) { return month < 1 || month > 12 ? 0 : days_in_month(year, month); }

std::array<GridCell, 42> picker_cells(int year, int month) {
    std::array<GridCell, 42> cells{};
    int w = first_weekday(year, month);
    // A month outside 1..12 gives n = 0, so no position gets a day.
    int n = month_days(year, month);
    for (int j = 0; j < 42; ++j) {
        int d = j - w + 1;
        if (d < 1 || d > n) continue;
        int col = j % 7, row = j / 7;
        // With w = 3, position 3 holds day 1 in column 3, row 0: left 130, top 62, right 167,
        // bottom 89. The 3 units taken off leave a gap that belongs to no cell.
        cells[j] = {10 + 40 * col, 62 + 30 * row, 10 + 40 * (col + 1) - 3, 62 + 30 * (row + 1) - 3, d};
    }
    return cells;
}

int grid_cell_at(const std::array<GridCell, 42>& cells, int x, int y) {
    for (int j = 0; j < 42; ++j) {
        const GridCell& c = cells[j];
        if (!c.empty() && x >= c.left && x < c.right && y >= c.top && y < c.bottom) return j;
    }
    return -1;
}

MonthShown previous_month(MonthShown shown) {
    if (--shown.month < 1) {
        shown.month = 12;
        --shown.year;
    }
    return clamp_month(shown);
}

MonthShown next_month(MonthShown shown) {
    if (++shown.month > 12) {
        shown.month = 1;
        ++shown.year;
    }
    return clamp_month(shown);
}

MonthShown month_for_field(const std::string& field, MonthShown today) {
    if (!is_calendar_date(field)) return today;
    return {std::stoi(field.substr(0, 4)), std::stoi(field.substr(5, 2))};
}

std::string grid_date_text(int year, int month, int day) {
    char text[16];
    // The remainders bound the width of each number so that the text fits the buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
    return text;
}
