// What the search window's fields mean as a server search: the criteria read from the five texts,
// the size row, the date row, the folder list and the two boxes. Pure; the window reads its controls
// into a SearchForm on the UI thread and hands the criteria to start_search.
#pragma once

#include "mail/imap_search.h"

#include <cstdint>
#include <string>

struct SearchForm {
    std::string from, to, subject, words, without;  // UTF-8
    int size_relation = -1;  // selection of "greater than" / "less than"; -1 for none
    std::string size_text;
    int size_unit = -1;      // selection of "MB" / "KB" / "Bytes"; -1 for none
    int within = -1;         // selection of "Any time" .. "1 year"; -1 for none
    bool date_valid = false; // the date picker holds a date
    int year = 0, month = 0, day = 0;
    int folder = -1;         // selection of "All Mail" .. "Unread"; -1 for none
    bool attachment = false;
    bool no_chats = false;
};

// The most a size text counts to.
inline constexpr int64_t kSearchSizeCap = 1000000;

// The size text as a number: digits read in order with blanks and commas skipped, held at
// kSearchSizeCap once it passes it (reading stops there); 0 (no size condition) when any other
// character comes first.
int64_t search_size_number(const std::string& text);

// The criteria of the form: `larger` unless "less than" is chosen; the size in bytes by its unit (MB
// for none); `days` by the "Date within" row (0 for none or out of range), and the date only with a
// number of days and a valid date; `folder` 0 for none or out of range.
SearchCriteria search_criteria_from(const SearchForm& form);
