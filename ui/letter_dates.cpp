/*
 * Reads dates by looking for parts rather than by parsing a fixed grammar: month name, day beside
 * it, four-digit year, time and zone are each searched for separately, with a special path for the
 * yyyy-mm-dd form. date_ticks combines the parts into a UTC sort key and refuses impossible ones,
 * while letter_date_text shows the parts as written, without moving them to another zone. Both
 * share the same helpers, so a change to one helper alters sorting and display together.
 * sender_display_name stands apart and deals with address headers.
 */
#include "ui/letter_dates.h"

#include "core/calendar_days.h"
#include "core/letter.h"
#include "core/text_helpers.h"
#include "mail/header_decode.h"
#include "mail/mail_settings.h"

namespace {

// Lower case because first_month searches lower-cased text; the index plus one is the month
// number.
constexpr const char* month_names[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const wchar_t* month_words[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

// Month (1 to 12) whose name occurs first in the lower-cased text, and where; 0 when none does.
int first_month(const std::string& lower, size_t* at) {
    int month = 0;
    size_t best = std::string::npos;
    for (int m = 0; m < 12; ++m) {
        size_t p = lower.find(month_names[m]);
        // npos is the largest size_t, so a name that is not found never beats `best`. For "mon, 3
        // jun 2024" the result is 6 with `at` 7.
        if (p < best) best = p, month = m + 1;
    }
    *at = best;
    return month;
}

// Decimal value of at most 9 digits from `pos`; -1 when there is no digit there.
long read_number(std::string_view text, size_t pos, size_t* end = nullptr) {
    if (pos >= text.size() || !is_digit(text[pos])) return -1;
    long value = 0;
    size_t i = pos;
    // Nine digits give at most 999,999,999, which fits the 32-bit long of Windows. Further digits
    // are skipped, not added, so `end` still lies behind the whole run.
    for (; i < text.size() && is_digit(text[i]) && i - pos < 9; ++i) value = value * 10 + (text[i] - '0');
    while (i < text.size() && is_digit(text[i])) ++i;
    if (end) *end = i;
    return value;
}

bool iso_form(std::string_view text) {
    // The length test comes first and covers the fixed positions read here and by the callers, up
    // to the two day digits at 8 and 9.
    return text.size() >= 10 && is_digit(text[0]) && text[4] == '-' && text[7] == '-';
}

// The digits that end just before `name_at` (blanks and commas skipped), as text; empty when none.
std::string_view digits_before(std::string_view text, size_t name_at) {
    // In "Mon, 3 Jun 2024" the name is at 7; the blank at 6 is skipped and the result is "3".
    size_t i = name_at;
    while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == ',')) --i;
    size_t end = i;
    while (i > 0 && is_digit(text[i - 1])) --i;
    return text.substr(i, end - i);
}

// The digits that start 3 characters after `name_at`, blanks skipped.
std::string_view digits_after(std::string_view text, size_t name_at) {
    // The 3 is the length of a month's short name, so "Jun 3, 2024" gives "3".
    size_t i = name_at + 3;
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return start <= text.size() ? text.substr(start, i - start) : std::string_view();
}

long digits_value(std::string_view digits) {
    // 0 stands for no digits, which date_ticks takes as the sign to look behind the month name
    // instead.
    if (digits.empty()) return 0;
    return read_number(digits, 0);
}

// The first run of exactly four digits, not followed by ':', whose value lies in 1990 to 2100.
long four_digit_year(std::string_view text, size_t* at = nullptr) {
    for (size_t i = 0; i + 4 <= text.size(); ++i) {
        // Starts only at the first digit of a run, so the tail of a longer number is not taken for
        // a year.
        if (!is_digit(text[i]) || (i > 0 && is_digit(text[i - 1]))) continue;
        size_t j = i;
        while (j < text.size() && is_digit(text[j])) ++j;
        // A run of another length is skipped whole: "20240603" gives no year.
        if (j - i != 4) {
            i = j;
            continue;
        }
        if (j < text.size() && text[j] == ':') {
            i = j;
            continue;
        }
        long y = read_number(text, i);
        // The range sorts out other four-digit runs, such as the "0000" of a "+0000" zone.
        if (y >= 1990 && y <= 2100) {
            if (at) *at = i;
            return y;
        }
        i = j;
    }
    return -1;
}

// Days from 1601-01-01 to the date, or -1 for a day that does not exist.
int64_t days_since_1601(long year, long month, long day) {
    // The month is checked before days_in_month is asked about it. 31 June passes this line and is
    // refused by the next.
    if (month < 1 || month > 12 || day < 1) return -1;
    if (day > days_in_month(static_cast<int>(year), static_cast<int>(month))) return -1;
    const int64_t days_from_1601_to_1970 = 134774;
    // days_from_civil counts from 1970-01-01, so the constant moves the zero point: 2024-06-03 is
    // 19877 + 134774 = 154651.
    return days_from_civil(year, static_cast<int>(month), static_cast<int>(day)) + days_from_1601_to_1970;
}

// Offset in minutes of the first valid "+hh:mm", "+hhmm", "-hh:mm" or "-hhmm"; false when none.
bool zone_offset(std::string_view text, long* minutes) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '+' && text[i] != '-') continue;
        auto d = [&](size_t k) { return i + k < text.size() && is_digit(text[i + k]); };
        long h, m;
        // The dashes of an ISO date fail both shapes: after the first one in "2024-06-03" come two
        // digits and another dash, so the search moves on.
        if (d(1) && d(2) && i + 3 < text.size() && text[i + 3] == ':' && d(4) && d(5)) {
            h = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
            m = (text[i + 4] - '0') * 10 + (text[i + 5] - '0');
        } else if (d(1) && d(2) && d(3) && d(4)) {
            h = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
            m = (text[i + 3] - '0') * 10 + (text[i + 4] - '0');
        } else {
            continue;
        }
        // A sign followed by values out of range is passed over and the search continues. "-0330"
        // gives -(3 * 60 + 30) = -210.
        if (h > 14 || m > 59) continue;
        *minutes = (text[i] == '-' ? -1 : 1) * (h * 60 + m);
        return true;
    }
    return false;
}

// hh:mm:ss of the first such run; false when none.
bool time_of_day(std::string_view text, long* h, long* m, long* s) {
    // Needs seconds as well; without a match the outputs stay untouched, so the zeros set by
    // date_ticks mean midnight.
    for (size_t i = 0; i + 8 <= text.size(); ++i) {
        const char* p = text.data() + i;
        if (is_digit(p[0]) && is_digit(p[1]) && p[2] == ':' && is_digit(p[3]) && is_digit(p[4]) && p[5] == ':' &&
            is_digit(p[6]) && is_digit(p[7])) {
            *h = (p[0] - '0') * 10 + (p[1] - '0');
            *m = (p[3] - '0') * 10 + (p[4] - '0');
            *s = (p[6] - '0') * 10 + (p[7] - '0');
            return true;
        }
    }
    return false;
}

}  // namespace

int64_t date_ticks(std::string_view date) {
    if (date.size() < 8) return 0;
    std::string lower = ascii_lower(date);
    size_t name_at = 0;
    long month = first_month(lower, &name_at);
    long year = -1, day = -1;
    // The ISO form takes all three parts from fixed places and overrides a month name found
    // earlier.
    if (iso_form(date)) {
        year = read_number(date, 0);
        month = read_number(date, 5);
        day = read_number(date, 8);
    } else {
        if (!month) return 0;
        day = digits_value(digits_before(date, name_at));
        // The day before the name is tried first, as in "3 Jun"; the digits behind it serve for
        // "Jun 3".
        if (day <= 0) day = digits_value(digits_after(date, name_at));
        year = four_digit_year(date);
    }
    long h = 0, m = 0, s = 0;
    time_of_day(date, &h, &m, &s);
    // The year test also catches the -1 of a missing year.
    if (year < 1990 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    if (year > 30827 || h > 23 || m > 59 || s > 59) return 0;  // what the system time conversion refuses
    int64_t days = days_since_1601(year, month, day);
    if (days < 0) return 0;
    int64_t seconds = days * 86400 + h * 3600 + m * 60 + s;
    long offset = 0;
    // Local time is UTC plus the offset, so it is subtracted: 10:00 at +0200 becomes 08:00. A date
    // without a numeric offset is taken as UTC.
    if (zone_offset(date, &offset)) seconds -= static_cast<int64_t>(offset) * 60;
    // One second is 10,000,000 ticks of 100 nanoseconds. 3 Jun 2024 10:00 UTC is 154651 * 86400 +
    // 36000 = 13,361,882,400 seconds before this step.
    return seconds * 10000000;
}

int64_t letter_time(const Letter& letter) { return date_ticks(letter.date); }

std::wstring letter_date_text(std::string_view date) {
    std::string lower = ascii_lower(date);
    size_t name_at = 0;
    int month = first_month(lower, &name_at);
    std::string day;
    if (month) {
        day = std::string(digits_before(date, name_at));
        if (day.empty()) day = std::string(digits_after(date, name_at));
    }
    std::string time;
    // Takes the first hh:mm and needs no seconds, unlike time_of_day, so a time can be shown that
    // does not count in the sort key.
    for (size_t i = 0; i + 5 <= date.size(); ++i)
        if (is_digit(date[i]) && is_digit(date[i + 1]) && date[i + 2] == ':' && is_digit(date[i + 3]) &&
            is_digit(date[i + 4])) {
            time = std::string(date.substr(i, 5));
            break;
        }
    std::string year;
    if (iso_form(date)) {
        year = std::string(date.substr(0, 4));
        long m = read_number(date, 5);
        // A month name found in the text is kept; the ISO number fills in only when there is none,
        // and only from 1 to 12, as it indexes month_words below.
        if (!month && m >= 1 && m <= 12) month = static_cast<int>(m);
        if (day.empty()) day = std::string(date.substr(8, 2));
    } else {
        size_t at = 0;
        if (four_digit_year(date, &at) > 0) year = std::string(date.substr(at, 4));
    }
    // "03" is shown as "3".
    if (day.size() >= 2 && day[0] == '0') day.erase(0, 1);
    std::wstring text;
    auto part = [&text](const std::wstring& p) {
        if (p.empty()) return;
        if (!text.empty()) text += L' ';
        text += p;
    };
    // The parts go in as year, day, month; an empty part adds no blank, so a missing one leaves no
    // gap.
    part(from_utf8(year));
    part(from_utf8(day));
    if (month) part(month_words[month - 1]);
    if (text.empty()) {
        if (!time.empty()) return L" - " + from_utf8(time);
        // The cut counts bytes. If it falls inside a UTF-8 character, the loop steps back over the
        // continuation bytes to that character's first byte and leaves the whole character out.
        size_t cut = date.size() < 22 ? date.size() : 22;
        // never half a character
        while (cut > 0 && cut < date.size() && (static_cast<unsigned char>(date[cut]) & 0xC0) == 0x80) --cut;
        return from_utf8(date.substr(0, cut));
    }
    if (!time.empty()) text += L" - " + from_utf8(time);
    return text;
}

std::string sender_display_name(std::string_view header) {
    std::string decoded = decode_encoded_words(header);
    // Without a "<" find gives npos, and substr then takes the whole text as the name.
    std::string name = decoded.substr(0, decoded.find('<'));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '"')) name.pop_back();
    size_t start = 0;
    while (start < name.size() && (name[start] == ' ' || name[start] == '"')) ++start;
    name.erase(0, start);
    // Reached for a header that is just an address in angle brackets; bare_address gets the raw
    // header, not the decoded text.
    if (name.empty()) return bare_address(std::string(header));
    return name;
}
