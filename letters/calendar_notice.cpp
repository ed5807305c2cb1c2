/*
 * Carries a date and an optional subject inside a letter's text. add_calendar_lines puts them in
 * front as header lines and adds a readable notice at the end; read_calendar_lines moves the
 * header lines into the letter's fields and leaves the notice in the body. is_calendar_date guards
 * both directions: when it refuses the date, text and letter stay as they were.
 */
#include "letters/calendar_notice.h"

#include "core/calendar_days.h"
#include "core/text_helpers.h"
#include "wallet/tw_vorn_session.h"

#include <ctime>

namespace {

const std::string kDatePrefix = "Quillet-Date: ";
const std::string kSubjectPrefix = "Quillet-Subject: ";

// The caller must have checked that these characters are digits; "05" gives 0, then 0 * 10 + 5 =
// 5.
int number_at(const std::string& text, size_t pos, size_t count) {
    int n = 0;
    for (size_t i = pos; i < pos + count; ++i) n = n * 10 + (text[i] - '0');
    return n;
}

// The text from `pos` up to the next LF, less one CR at its end; npos in `next` when there is no LF.
std::string line_at(const std::string& text, size_t pos, size_t& next) {
    size_t lf = text.find('\n', pos);
    next = lf == std::string::npos ? std::string::npos : lf + 1;
    if (lf == std::string::npos) return {};
    std::string line = text.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string utc_time_text(int64_t seconds) {
    if (seconds <= 0) return {};
    std::time_t when = static_cast<std::time_t>(seconds);
    std::tm tm{};
#ifdef _WIN32
    bool converted = gmtime_s(&tm, &when) == 0;
#else
    bool converted = gmtime_r(&when, &tm) != nullptr;
#endif
    char buf[40];
    // A time that cannot be converted is shown as its plain number of seconds.
    if (!converted || std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm) == 0) return std::to_string(seconds);
    return buf;
}

bool is_calendar_date(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!is_digit(text[i])) return false;
    int year = number_at(text, 0, 4), month = number_at(text, 5, 2), day = number_at(text, 8, 2);
    if (year < 1990 || year > 2100 || month < 1 || month > 12) return false;
    return day >= 1 && day <= days_in_month(year, month);
}

std::string clean_calendar_subject(const std::string& subject) {
    std::string s = subject;
    // A line break in the subject would end its header line early, so "a\r\nb" becomes "a", two
    // blanks and "b".
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    size_t start = s.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    s = s.substr(start, s.find_last_not_of(' ') - start + 1);
    return cut_utf8(s, kMaxCalendarSubject);
}

std::string calendar_notice_text(const std::string& date, const std::string& subject) {
    if (!is_calendar_date(date)) return {};
    std::string block = "\r\n\r\nA calendar notice has been added.\r\nDate: " + date + "\r\n";
    std::string clean = clean_calendar_subject(subject);
    if (!clean.empty()) block += "Subject: " + clean + "\r\n";
    return block;
}

std::string add_calendar_lines(const std::string& text, const std::string& date, const std::string& subject) {
    if (!is_calendar_date(date)) return text;
    std::string body = kDatePrefix + date + "\r\n";
    std::string clean = clean_calendar_subject(subject);
    if (!clean.empty()) body += kSubjectPrefix + clean + "\r\n";
    // The empty line marks the end of the header lines; read_calendar_lines removes just this one,
    // so blank lines that begin `text` survive.
    return body + "\r\n" + text + calendar_notice_text(date, subject);
}

void read_calendar_lines(Letter& letter) {
    const std::string& body = letter.body;
    if (body.compare(0, kDatePrefix.size(), kDatePrefix) != 0) return;
    size_t pos = 0;
    std::string date = line_at(body, kDatePrefix.size(), pos);
    // Nothing in the letter changes until the header lines have been read, so a bad date or an
    // unfinished line leaves it whole.
    if (pos == std::string::npos || !is_calendar_date(date)) return;
    std::string subject;
    if (body.compare(pos, kSubjectPrefix.size(), kSubjectPrefix) == 0) {
        size_t next = 0;
        subject = line_at(body, pos + kSubjectPrefix.size(), next);
        if (next == std::string::npos) return;
        pos = next;
    }
    if (pos < body.size() && body[pos] == '\r') ++pos;
    if (pos < body.size() && body[pos] == '\n') ++pos;
    letter.cal_date = date;
    letter.cal_sub = subject;
    // body refers to letter.body, so this assignment comes last; substr has made its copy before
    // the old text is replaced.
    letter.body = body.substr(pos);
}
