// Gregorian month lengths, the one rule every date reader and calendar of the program uses. Pure;
// any thread.
#pragma once

// Divisible by 4, and by 400 when by 100.
bool is_leap_year(int year);
// Days of month 1..12 of the year (29 for February of a leap year); 0 for any other month.
int days_in_month(int year, int month);
