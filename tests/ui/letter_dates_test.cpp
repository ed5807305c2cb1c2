/*
 * Runs tables of mail header texts through three separate functions: one turns a date into a UTC
 * number, one into the short text of a list row, and one picks the name to show for a sender. A
 * date that gives 0 in the first can still give a text in the second.
 */
#include "ui/letter_dates.h"

#include <gtest/gtest.h>

namespace {

// Ticks are 100 ns steps since 1601, as in a Windows FILETIME. In the first row 23:59:01 -0800 is
// 07:59:01 UTC on 4 December, or (1575446341 + 11644473600) * 10000000.
TEST(LetterTime, ReadsDateHeadersAsUtcTicks) {
    struct Case {
        const char* date;
        int64_t ticks;
    } cases[] = {
        {"Tue, 03 Dec 2019 23:59:01 -0800 (PST)", 132199199410000000},
        {"Mon, 3 Jun 2024 10:00:00 +0200", 133618752000000000},  // the zone ends the text
        {"Mon, 3 Jun 2024 10:00:00 +02:00", 133618752000000000},
        {"3 Jun 2024", 133618464000000000},                        // no time: midnight UTC
        {"Thu, 29 Feb 2024 12:00:00 +0000", 133536816000000000},
        {"2024-06-03 10:05:00", 133618827000000000},
        {"Jun 3, 2024 10:05:00 GMT", 133618827000000000},         // the day after the month name
        {"1 Jan 1990 00:00:00", 122756256000000000},
        {"Fri, 31 Dec 2100 23:59:59 +0000", 157784543990000000},
        {"Mon, 3 Jun 2024 10:00:00 +9999 +0200", 133618752000000000},  // an impossible zone is skipped
        // what cannot be read gives 0
        {"", 0},
        {"12:30", 0},
        {"Mon, 3 Jun 1989 10:00:00 +0000", 0},
        {"Mon, 3 Jun 2101 10:00:00 +0000", 0},
        {"Mon, 0 Jun 2024 10:00:00 +0000", 0},
        {"Mon, 31 Jun 2024 10:00:00 +0000", 0},
        {"Thu, 29 Feb 2100 12:00:00 +0000", 0},
        {"no month here 2024", 0},
        {"9999999999999 Jun 2024", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(date_ticks(c.date), c.ticks) << c.date;
}

// The row text keeps the clock written in the header: 23:59 -0800 stays 23:59, where date_ticks
// moves it to the next day in UTC.
TEST(LetterDateText, ShortRowDates) {
    struct Case {
        const char* date;
        const wchar_t* text;
    } cases[] = {
        {"Mon, 3 Jun 2024 10:00:00 +0000", L"2024 3 Jun - 10:00"},
        {"2024-06-03 10:05:00", L"2024 3 Jun - 10:05"},
        {"Tue, 03 Dec 2019 23:59:01 -0800 (PST)", L"2019 3 Dec - 23:59"},
        {"3 Jun 2024", L"2024 3 Jun"},
        {"12:30", L" - 12:30"},
        {"", L""},
        {"something else entirely here", L"something else entirel"},
        {"Sat, 1 Feb 1989 10:00:00", L"1 Feb - 10:00"},  // no year in range
    };
    for (const Case& c : cases) EXPECT_EQ(letter_date_text(c.date), c.text) << c.date;
    // a long unreadable text is cut to 22 bytes, never inside a character
    EXPECT_EQ(letter_date_text("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
              std::wstring(11, L'\u00E9'));
    // A two-byte character follows the 21 letters, so a cut at 22 bytes would split it and the
    // text ends at 21.
    EXPECT_EQ(letter_date_text("abcdefghijklmnopqrstu\xC3\xA9xyz"), L"abcdefghijklmnopqrstu");
}

TEST(SenderDisplayName, NamesAndAddresses) {
    EXPECT_EQ(sender_display_name("<Alice@Example.COM>"), "alice@example.com");
    EXPECT_EQ(sender_display_name("\"Alice Smith\" <alice@example.com>"), "Alice Smith");
    EXPECT_EQ(sender_display_name("  Bob   <bob@example.com>"), "Bob");
    EXPECT_EQ(sender_display_name("=?UTF-8?B?SsO2cmc=?= <j@example.com>"), "J\xC3\xB6rg");
    // A quoted name of blanks counts as no name, so the address is shown, in lower case.
    EXPECT_EQ(sender_display_name("\" \" <Q@x.org>"), "q@x.org");
    EXPECT_EQ(sender_display_name(""), "");
}

}  // namespace
