// Gregorian month lengths, the one rule every date reader and calendar of the program uses. Pure;
// any thread.
#pragma once

#include <cstdint>

// Divisible by 4, and by 400 when by 100.
bool is_leap_year(int year);
// Days of month 1..12 of the year (29 for February of a leap year); 0 for any other month.
int days_in_month(int year, int month);
// Days from 1970-01-01 to the date (negative before it), proleptic Gregorian calendar; the date is
// not checked.
int64_t days_from_civil(int64_t year, int month, int day);
