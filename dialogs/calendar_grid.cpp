/*
 * Finds the day at each position of a month sheet and keeps notes in a plain vector searched from
 * the front, with dates compared as text.
 */
#include "dialogs/calendar_grid.h"

#include <cstdio>

int first_weekday(int year, int month) {
    // Sakamoto's rule for the Gregorian calendar.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so a leap day ends the counted year: for
    // February 2024 y is 2023 and the sum 2517 leaves 4, a Thursday.
    int y = month < 3 ? year - 1 : year;
    return (y + y / 4 - y / 100 + y / 400 + t[(month - 1) % 12] + 1) % 7;
}

std::array<int, 42> month_grid(int year, int month) {
    std::array<int, 42> grid{};
    int w = first_weekday(year, month), n = days_in_month(year, month);
    for (int c = 0; c < 42; ++c) {
        // With w = 4, positions 0 to 3 give -3 to 0 and stay blank; position 4 is day 1.
        int d = c - w + 1;
        grid[static_cast<size_t>(c)] = d >= 1 && d <= n ? d : 0;
    }
    return grid;
}

std::string calendar_date_text(int year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

void step_month(int& year, int& month, int by) {
    month += by;
    while (month < 1) month += 12, --year;
    while (month > 12) month -= 12, ++year;
}

std::string note_of_date(const std::vector<CalendarNote>& notes, const std::string& date) {
    for (const CalendarNote& n : notes)
        if (n.date == date) return n.note;
    return {};
}

void set_note_of_date(std::vector<CalendarNote>& notes, const std::string& date, const std::string& text) {
    for (CalendarNote& n : notes)
        if (n.date == date) {
            n.note = text;
            return;
        }
    notes.push_back({date, text});
}
