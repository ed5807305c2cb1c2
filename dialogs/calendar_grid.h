// The month grid of the calendar window and its note list: Gregorian month lengths, the weekday a
// month begins on, the 42 grid positions and the note of a day. Plain functions.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/calendar_days.h"
#include "core/records.h"

// The month and weekday names the calendar window and the date picker print (weekdays from Sunday).
inline constexpr const wchar_t* kMonthNames[12] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                                   L"July",    L"August",   L"September", L"October", L"November", L"December"};
inline constexpr const wchar_t* kWeekdayNames[7] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};

// 0 = Sunday .. 6 = Saturday, of the first day of the month.
int first_weekday(int year, int month);
// The day shown at each of the 42 positions (6 rows of 7, Sunday first); 0 where there is none.
std::array<int, 42> month_grid(int year, int month);
// "YYYY-MM-DD".
std::string calendar_date_text(int year, int month, int day);
// The month before / after (January goes back to December of the year before and so on).
void step_month(int& year, int& month, int by);
// The note of the first entry with that date; "" when none.
std::string note_of_date(const std::vector<CalendarNote>& notes, const std::string& date);
// Sets the note of the first entry with that date, or appends one (an empty text is kept too).
void set_note_of_date(std::vector<CalendarNote>& notes, const std::string& date, const std::string& text);
