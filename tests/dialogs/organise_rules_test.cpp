/*
 * Checks the rules for folders, the calendar and sender rules. Folder names are trimmed, shortened
 * and compared before make_shelf gives them an id; the calendar tests cover the month grid and the
 * notes kept by date; the sender rule tests cover replacing a rule and its row text. Several
 * functions write through their arguments (the name, the sequence, year and month, the vectors),
 * so the tests check those as well as the return values.
 */
#include <gtest/gtest.h>

#include "dialogs/calendar_grid.h"
#include "dialogs/folder_names.h"
#include "dialogs/sender_rule_list.h"

namespace {

TEST(FolderNames, Refusals) {
    std::vector<Shelf> shelves = {{"s1", "Work"}};
    struct Case {
        std::string typed, stored, refusal;
    } cases[] = {
        {"  Work2\t", "Work2", ""},
        {" \t ", "", "The folder needs a name."},
        {"Inbox", "Inbox", "That name is already a box."},
        {"TRASH", "TRASH", "That name is already a box."},
        {"Folders", "Folders", "That name is already a box."},
        {"Inboxes", "Inboxes", ""},
        {"work", "work", "That folder is already there."},
        {"a/b", "a/b", ""},
        {std::string(45, 'x'), std::string(40, 'x'), ""},
        {std::string(40, 'y'), std::string(40, 'y'), ""},
        {std::string(200, 'z'), std::string(40, 'z'), ""},
    };
    // The name is passed as a copy because the check rewrites it, trimmed and cut to 40 units,
    // even when it refuses it. Box and folder names are compared whole and without regard to case,
    // so Inboxes passes while TRASH and work do not.
    for (const Case& c : cases) {
        std::string name = c.typed;
        EXPECT_EQ(check_new_folder_name(name, shelves), c.refusal) << c.typed;
        EXPECT_EQ(name, c.stored) << c.typed;
    }
}

TEST(FolderNames, CutNeverSplitsACharacter) {
    // 39 ASCII characters and a character outside the BMP (two UTF-16 units): it does not fit
    std::string face = "\xF0\x9F\x98\x80";
    EXPECT_EQ(cut_to_utf16_units(std::string(39, 'a') + face, 40), std::string(39, 'a'));
    EXPECT_EQ(cut_to_utf16_units(std::string(38, 'a') + face + "b", 40), std::string(38, 'a') + face);
    // three-byte characters count one unit each
    std::string euro = "\xE2\x82\xAC";
    std::string many;
    for (int i = 0; i < 45; ++i) many += euro;
    // 40 characters of three bytes each: the limit counts units, not bytes.
    EXPECT_EQ(cut_to_utf16_units(many, 40).size(), 120u);
}

TEST(FolderNames, IdsFollowTheSequence) {
    int32_t seq = 0;
    std::vector<Shelf> shelves;
    shelves.push_back(make_shelf(seq, "A", shelves));
    EXPECT_EQ(shelves[0].id, "s1");
    Shelf b = make_shelf(seq, "B", shelves);
    EXPECT_EQ(b.id, "s2");
    EXPECT_EQ(b.name, "B");
    EXPECT_EQ(seq, 2);
    // folders saved without a sequence: the new id steps past the ids in use
    int32_t lost = 0;
    EXPECT_EQ(make_shelf(lost, "C", {{"s1", "A"}, {"s2", "B"}}).id, "s3");
    // The sequence moves on with the id, from 0 past 1 and 2 to 3, so the next folder starts from
    // there.
    EXPECT_EQ(lost, 3);
    // Only the last tab goes: the line feed is not trimmed, and it shields the blank before it.
    EXPECT_EQ(trim_spaces_and_tabs("\t a b \n\t"), "a b \n");
}

TEST(CalendarGrid, MonthLengthsAndGrid) {
    EXPECT_EQ(days_in_month(2024, 2), 29);
    EXPECT_EQ(days_in_month(2100, 2), 28);
    EXPECT_EQ(days_in_month(2000, 2), 29);
    EXPECT_EQ(days_in_month(2026, 4), 30);
    EXPECT_EQ(first_weekday(2024, 2), 4);  // 1 February 2024 was a Thursday
    EXPECT_EQ(first_weekday(2026, 1), 4);
    // August 2026 begins on a Saturday and has 31 days: the sixth row is used
    std::array<int, 42> aug = month_grid(2026, 8);
    EXPECT_EQ(first_weekday(2026, 8), 6);
    EXPECT_EQ(aug[5], 0);
    EXPECT_EQ(aug[6], 1);
    EXPECT_EQ(aug[36], 31);
    EXPECT_EQ(aug[37], 0);
    std::array<int, 42> feb = month_grid(2100, 2);
    int last = 0;
    for (int d : feb) last = std::max(last, d);
    EXPECT_EQ(last, 28);
    int y = 2026, m = 1;
    // Year and month are changed in place and the year carries: January 2026 back one is December
    // 2025, and the step forward returns to the January used for the text below.
    step_month(y, m, -1);
    EXPECT_EQ(y, 2025);
    EXPECT_EQ(m, 12);
    step_month(y, m, 1);
    EXPECT_EQ(calendar_date_text(y, m, 5), "2026-01-05");
}

TEST(CalendarGrid, NoteOfADay) {
    std::vector<CalendarNote> notes = {{"2026-01-05", "first"}};
    set_note_of_date(notes, "2026-01-05", "replaced");
    // An empty text is still stored as a note. Reading it gives the same as a date without one, so
    // only the size tells them apart.
    set_note_of_date(notes, "2026-01-06", "");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(note_of_date(notes, "2026-01-05"), "replaced");
    EXPECT_EQ(note_of_date(notes, "2026-01-06"), "");
    EXPECT_EQ(note_of_date(notes, "2026-01-07"), "");
}

TEST(SenderRules, OverwriteBySameKindAndBareAddress) {
    std::vector<SenderRule> rules = {{"bob@example.com", "", false, true}, {"bob@example.com", "", true, true}};
    EXPECT_EQ(rule_from_text("  Bob <BOB@Example.com>\t"), "Bob <BOB@Example.com>");
    EXPECT_EQ(rule_from_text("not an address"), "");
    // The result is the index of the rule written: 0 for the one replaced, and 2 below, where
    // carol matches nothing and is appended.
    EXPECT_EQ(put_sender_rule(rules, {"Bob <BOB@Example.com>", "s1", false, false}), 0u);
    EXPECT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].shelf, "s1");
    EXPECT_FALSE(rules[1].shelf == "s1");  // the Skrit rule is another kind
    EXPECT_EQ(put_sender_rule(rules, {"carol@example.com", "", true, true}), 2u);
}

TEST(SenderRules, RowText) {
    // A folder with an empty name and an id that is not in the list both read as a missing folder.
    std::vector<Shelf> shelves = {{"s1", "Work"}, {"s2", ""}};
    EXPECT_EQ(rule_row_text({"a@b", "", false, true}, shelves), "Email   a@b    Trash");
    EXPECT_EQ(rule_row_text({"a@b", "s1", true, false}, shelves), "Skrit   a@b    Work");
    EXPECT_EQ(rule_row_text({"a@b", "s2", false, false}, shelves), "Email   a@b    Missing folder");
    EXPECT_EQ(rule_row_text({"a@b", "s9", false, false}, shelves), "Email   a@b    Missing folder");
}

}  // namespace
