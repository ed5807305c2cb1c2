// Dates and sender names of the letter list: a letter's Date header as a point in time for sorting,
// the short date text of a row, and the name shown for a row's other party. Pure functions over
// text, callable from any thread; none of them fails (what cannot be read gives 0, the raw text or
// the bare address).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Letter;

// `date` as UTC 100-nanosecond ticks since 1 January 1601 (the FILETIME scale), or 0 when it cannot
// be read (no month, a year before 1990 or after 2100, a day that does not exist).
int64_t date_ticks(std::string_view date);
int64_t letter_time(const Letter& letter);

// The row's date text: "2024 3 Jun - 10:00" for "Mon, 3 Jun 2024 10:00:00 +0000"; " - 12:30" for a
// bare time; the first 22 bytes of `date` when nothing could be read.
std::wstring letter_date_text(std::string_view date);

// The display name of an address header value: encoded words decoded, what stands before the first
// "<" with blanks and double quotes trimmed; the lower-cased bare address when that is empty.
std::string sender_display_name(std::string_view header);
