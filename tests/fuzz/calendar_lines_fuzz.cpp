// The calendar lines at the start of a received Skrit letter's body, and the date and subject rules
// that every calendar field applies to typed or received text.
#include "fuzz_input.h"
#include "letters/calendar_notice.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_text(data, size);
    Letter letter = init_letter();
    letter.body = text;
    read_calendar_lines(letter);
    is_calendar_date(text);
    clean_calendar_subject(text);
    const std::string date = text.substr(0, 10);
    const std::string subject = text.size() > 10 ? text.substr(10) : std::string();
    Letter again = init_letter();
    again.body = add_calendar_lines("text", date, subject);
    read_calendar_lines(again);
    // what add_calendar_lines wrote reads back whole
    if (is_calendar_date(date) && (again.cal_date != date || again.cal_sub != clean_calendar_subject(subject) ||
                                   again.body.compare(0, 4, "text") != 0))
        std::abort();
    if (clean_calendar_subject(text).size() > kMaxCalendarSubject) std::abort();
    return 0;
}
