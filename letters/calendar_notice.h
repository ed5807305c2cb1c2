// Calendar notices carried inside letters: the date check and subject cleaning every calendar field
// uses, the notice block appended to a letter's text, the "Quillet-Date:" and "Quillet-Subject:"
// lines at the start of a Skrit letter's body, and the display time of a Skrit letter. Pure text
// functions on the caller's data; no lock, any thread.
#pragma once

#include "core/letter.h"

#include <cstdint>
#include <string>

// The longest notice subject, in bytes.
inline constexpr size_t kMaxCalendarSubject = 120;

// "YYYY-MM-DD HH:MM UTC" for a time above 0 (seconds since 1970); the number in decimal when the
// platform cannot convert it; "" for 0 and below.
std::string utc_time_text(int64_t seconds);

// Exactly "YYYY-MM-DD" in digits, year 1990 to 2100, month 1 to 12, a day that month has in the
// Gregorian calendar.
bool is_calendar_date(const std::string& text);

// CR and LF become spaces, spaces at both ends go (tabs stay), and the rest is cut to at most 120
// bytes without splitting a UTF-8 character.
std::string clean_calendar_subject(const std::string& subject);

// "\r\n\r\nA calendar notice has been added.\r\nDate: <date>\r\n" and, when the cleaned subject is
// not empty, "Subject: <subject>\r\n"; "" when the date is no calendar date.
std::string calendar_notice_text(const std::string& date, const std::string& subject);

// For a calendar date: the date line, the subject line when the cleaned subject is not empty, an
// empty line, the letter text and the notice block. Otherwise the letter text unchanged.
std::string add_calendar_lines(const std::string& text, const std::string& date, const std::string& subject);

// When the letter's body starts with a "Quillet-Date: " line holding a calendar date (and, when a
// "Quillet-Subject: " line follows, that line is complete): sets `cal_date` and `cal_sub` and leaves
// in `body` what follows those lines and one empty line. Any other body leaves the letter unchanged.
void read_calendar_lines(Letter& letter);
