/*
 * Turns the search window's raw selections and texts into search criteria, replacing list
 * positions by table values and anything out of range by a default.
 */
#include "dialogs/search_form.h"

int64_t search_size_number(const std::string& text) {
    int64_t value = 0;
    for (char c : text) {
        if (c == ' ' || c == ',') continue;
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the value can't overflow: "1,500" gives 1500, "12345678"
        // stops at the cap.
        if (value > kSearchSizeCap) return kSearchSizeCap;
    }
    return value;
}

SearchCriteria search_criteria_from(const SearchForm& form) {
    static const int32_t days_back[] = {0, 1, 3, 7, 14, 30, 60, 182, 365};
    static const int64_t units[] = {1048576, 1024, 1};
    SearchCriteria c;
    c.from = form.from;
    c.to = form.to;
    c.subject = form.subject;
    c.words = form.words;
    c.without = form.without;
    c.larger = form.size_relation != 1;
    int64_t size = search_size_number(form.size_text);
    // No selection falls back to entry 0, MB. Even the cap times 1,048,576 fits easily in 64 bits.
    if (size > 0) size *= units[form.size_unit >= 0 && form.size_unit < 3 ? form.size_unit : 0];
    c.size_bytes = size;
    // Row 3, "1 week", gives 7 days.
    c.days = form.within >= 0 && form.within < 9 ? days_back[form.within] : 0;
    if (c.days > 0 && form.date_valid) {
        c.year = form.year;
        c.month = form.month;
        c.day = form.day;
    }
    c.folder = form.folder >= 0 && form.folder <= 6 ? form.folder : 0;
    c.attachment = form.attachment;
    c.no_chats = form.no_chats;
    return c;
}
