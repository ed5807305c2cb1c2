// The month grid of the write window's date picker: days of a month, the weekday of its first day,
// the 42 day cells (6 rows of 7, at 96 DPI, client coordinates), the cell under a point and the
// month steps clamped to January 1990 .. December 2100. Pure functions; any thread.
#pragma once

#include <array>
#include <string>

struct GridCell {
    int left = 0, top = 0, right = 0, bottom = 0;  // all zero: no day in this position
    int day = 0;                                   // 1..31, 0 for an empty cell
    bool empty() const { return day == 0; }
};

struct MonthShown {
    int year = 1990;
    int month = 1;  // 1..12
};

// Days in the month; 29 for February of a Gregorian leap year.
int month_days(int year, int month);
// The 42 cells of the month: position j holds day j - first_weekday + 1 when that day exists
// (first_weekday of dialogs/calendar_grid.h, 0 = Sunday).
std::array<GridCell, 42> picker_cells(int year, int month);
// The first position whose non-empty cell holds the point (right and bottom exclusive), -1 for none.
int grid_cell_at(const std::array<GridCell, 42>& cells, int x, int y);
// The month before / after, clamped to January 1990 .. December 2100.
MonthShown previous_month(MonthShown shown);
MonthShown next_month(MonthShown shown);
// The month to show for the field's text: its year and month when it is a calendar date, else `today`.
MonthShown month_for_field(const std::string& field, MonthShown today);
// "%04d-%02d-%02d".
std::string grid_date_text(int year, int month, int day);

// Picker size at 96 DPI.
inline constexpr int kPickerWidth = 7 * 40 + 2 * 10 - 3;
inline constexpr int kPickerHeight = 62 + 6 * 30 + 7;
