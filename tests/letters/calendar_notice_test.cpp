// Calendar dates, subjects, the notice block, the Skrit body lines and the display time.
#include "letters/calendar_notice.h"

#include <gtest/gtest.h>

// Valid dates run from 1990-01-01 to 2100-12-31 in exactly ten characters. 2000 is a leap year and
// 2100 is not, being divisible by 100 but not by 400. "2024-01-5 " and "+024-01-05" have the right
// length, so each position has to be checked for a digit as well.
TEST(CalendarNotice, Dates) {
    struct Row {
        const char* text;
        bool valid;
    } rows[] = {
        {"2024-02-29", true},  {"2023-02-29", false}, {"2100-02-29", false}, {"2000-02-29", true},
        {"1990-01-01", true},  {"1989-12-31", false}, {"2100-12-31", true},  {"2101-01-01", false},
        {"2024-1-05", false},  {"2024-01-5 ", false}, {"2024-00-10", false}, {"2024-13-01", false},
        {"2024-04-31", false}, {"2024-04-30", true},  {"2024-01-00", false}, {"2024/01/05", false},
        {"2024-0a-05", false}, {"+024-01-05", false}, {"", false},           {"2024-01-050", false},
    };
    for (const Row& r : rows) EXPECT_EQ(is_calendar_date(r.text), r.valid) << r.text;
}

TEST(CalendarNotice, SubjectsAreOneLineAndCutOnCharacters) {
    // CR and LF each become a space, hence the two in the middle. Only spaces are trimmed at the
    // ends; a tab stays.
    EXPECT_EQ(clean_calendar_subject("  Team\r\nsync "), "Team  sync");
    EXPECT_EQ(clean_calendar_subject("\tTab stays\t"), "\tTab stays\t");
    EXPECT_EQ(clean_calendar_subject(" \r\n "), "");
    EXPECT_EQ(clean_calendar_subject(std::string(130, 'a')), std::string(120, 'a'));
    // 119 ASCII bytes and a two-byte character: the character does not fit and is left out whole
    std::string s = std::string(119, 'a') + "\xc3\xa9" + "b";
    EXPECT_EQ(clean_calendar_subject(s), std::string(119, 'a'));
    std::string euro = std::string(118, 'a') + "\xe2\x82\xac";  // exactly 121 bytes
    // The limit is 120 bytes, not characters. A cut at 120 would leave two of the last character's
    // three bytes, so it goes back to 118; with 117 before it, the same character ends exactly at
    // 120 and stays.
    EXPECT_EQ(clean_calendar_subject(euro), std::string(118, 'a'));
    EXPECT_EQ(clean_calendar_subject(std::string(117, 'a') + "\xe2\x82\xac"), std::string(117, 'a') + "\xe2\x82\xac");
}

TEST(CalendarNotice, NoticeBlockAndSkritLines) {
    EXPECT_EQ(calendar_notice_text("2024-13-01", "Team"), "");
    EXPECT_EQ(calendar_notice_text("2024-02-29", " Team\nsync "),
              "\r\n\r\nA calendar notice has been added.\r\nDate: 2024-02-29\r\nSubject: Team sync\r\n");
    EXPECT_EQ(calendar_notice_text("2024-02-29", ""), "\r\n\r\nA calendar notice has been added.\r\nDate: 2024-02-29\r\n");

    // A date out of range adds nothing, and the body comes back unchanged.
    EXPECT_EQ(add_calendar_lines("Hi", "2101-01-01", "x"), "Hi");
    // The date goes in twice: as a line at the top that read_calendar_lines takes out again, and
    // as the notice at the end for people to read. An empty subject gets no line in either place.
    EXPECT_EQ(add_calendar_lines("Hi", "2024-02-29", ""),
              "Quillet-Date: 2024-02-29\r\n\r\nHi\r\n\r\nA calendar notice has been added.\r\nDate: 2024-02-29\r\n");

    Letter l = init_letter();
    l.body = add_calendar_lines("Hi\r\nthere", "2024-02-29", "  Team\r\nsync ");
    read_calendar_lines(l);
    EXPECT_EQ(l.cal_date, "2024-02-29");
    EXPECT_EQ(l.cal_sub, "Team  sync");
    // Reading removes the lines at the top but leaves the notice in the body.
    EXPECT_EQ(l.body, "Hi\r\nthere" + calendar_notice_text("2024-02-29", "Team  sync"));

    Letter bare = init_letter();
    // Bare LF line ends are accepted, and so is a missing empty line after the date.
    bare.body = "Quillet-Date: 2000-02-29\nno empty line";
    read_calendar_lines(bare);
    EXPECT_EQ(bare.cal_date, "2000-02-29");
    EXPECT_EQ(bare.body, "no empty line");
}

TEST(CalendarNotice, BodiesWithoutValidLinesStayAsTheyAre) {
    // The match is exact in case and position, and each line needs its line end. In the fourth
    // body the date is good, but the unfinished subject line spoils both.
    for (const char* body : {"Quillet-Date: 2023-02-29\r\n\r\nHi", "Quillet-Date: 2024-02-29", "quillet-date: 2024-02-29\r\n\r\nHi",
                             "Quillet-Date: 2024-02-29\r\nQuillet-Subject: no line end", " Quillet-Date: 2024-02-29\r\n\r\nHi",
                             "Quillet-Date: 1989-12-31\r\n\r\nHi", ""}) {
        Letter l = init_letter();
        l.body = body;
        // A marker value shows that a refused body leaves the field unwritten, not merely empty.
        l.cal_date = "kept";
        read_calendar_lines(l);
        EXPECT_EQ(l.body, body);
        EXPECT_EQ(l.cal_date, "kept");
        EXPECT_EQ(l.cal_sub, "");
    }
}

TEST(CalendarNotice, UtcTimeText) {
    EXPECT_EQ(utc_time_text(1700000000), "2023-11-14 22:13 UTC");
    EXPECT_EQ(utc_time_text(951782400), "2000-02-29 00:00 UTC");
    EXPECT_EQ(utc_time_text(1709164800), "2024-02-29 00:00 UTC");
    // Seconds are cut off, so second 1 still shows 00:00. Zero and below count as no time and give
    // an empty text.
    EXPECT_EQ(utc_time_text(1), "1970-01-01 00:00 UTC");
    EXPECT_EQ(utc_time_text(0), "");
    EXPECT_EQ(utc_time_text(-5), "");
    // past what the platform converts: the number itself
    EXPECT_EQ(utc_time_text(INT64_MAX), "9223372036854775807");
}
