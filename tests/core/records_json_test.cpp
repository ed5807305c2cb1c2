/*
 * Checks the readers and writers of the lists kept beside the letters: drafts, contacts, shelves,
 * calendar notes, sender rules, the reply log and gone credits. A reader takes a JSON array and
 * fills a vector with the entries its own rule accepts. The writers apply limits of their own,
 * such as the age of a reply or the length of a draft, without changing the list in memory.
 * Calendar notes also pass through merge_calendar_dates, which leaves one entry for each date.
 */
#include "core/json_read.h"
#include "core/records_json.h"

#include <gtest/gtest.h>

using nlohmann::json;

TEST(RecordsJson, DraftsNeedContentAndGetNumberedIds) {
    const json list = json::parse(R"([
        {"sats": "5", "cc": "c@x"},
        {"to": "a@x"},
        {"id": "00ff00ff00ff00ff", "subject": "own id"},
        {"body": "third"},
        {"files": ["", 7, "C:\\f.txt"]},
        "not an object",
        {"files": ["", 3]}
    ])");
    // No ReadFaults is passed, yet the plain string in the list and the numbers among the files do
    // not throw; they are passed over. The last entry has no usable file left and is dropped like
    // the first.
    std::vector<Draft> drafts;
    read_drafts(list, drafts);
    ASSERT_EQ(drafts.size(), 4u);
    EXPECT_EQ(drafts[0].id, "draft-0") << "the dropped first draft does not count";
    EXPECT_EQ(drafts[1].id, "00ff00ff00ff00ff");
    // The number is the draft's place in the finished list, counting drafts with an id of their
    // own: this one is third, hence 2.
    EXPECT_EQ(drafts[2].id, "draft-2");
    EXPECT_EQ(drafts[3].files, std::vector<std::string>{"C:\\f.txt"});
}

TEST(RecordsJson, EachListKeepsOnlyWhatItsRuleAccepts) {
    std::vector<Contact> contacts;
    read_contacts(json::parse(R"([{"name":"only a name"},{"paymail":"p@h"},{"email":"e@x","name":"E"}])"), contacts);
    // A name alone is not enough; a paymail or an email is.
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].paymail, "p@h");

    std::vector<Shelf> shelves;
    read_shelves(json::parse(R"([{"id":"s1"},{"name":"n"},{"id":"s2","name":"Work"}])"), shelves);
    ASSERT_EQ(shelves.size(), 1u);
    EXPECT_EQ(shelves[0].name, "Work");

    std::vector<CalendarNote> notes;
    read_calendar_notes(json::parse(R"([{"date":"2027-1-2","note":"x"},{"date":"2027-01-02"}])"), notes);
    // The date must have its full ten characters, as in 2027-01-02, while a missing note reads as
    // empty.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].note, "");

    std::vector<SenderRule> rules;
    read_sender_rules(json::parse(R"([
        {"from":"@spam.example","trash":true},
        {"from":"nobody","shelf":"s1"},
        {"from":"a@b","skrit":true},
        {"from":"c@d","shelf":"s2","skrit":true}
    ])"), rules);
    // "nobody" is dropped for its sender, since a shelf alone is an accepted target. The rule for
    // "c@d" is dropped because it names two targets at once.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_TRUE(rules[0].trash);
    EXPECT_TRUE(rules[1].skrit);

    std::vector<ReplyLogEntry> log;
    read_reply_log(json::parse(R"([{"who":"a@x","ts":100},{"who":"","ts":5},{"who":"b@x","ts":0},{"who":"c@x"}])"), log);
    // An entry needs both a sender and a time other than 0; a missing ts counts as 0.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].ts, 100);

    std::vector<GoneCredit> gone;
    read_gone_credits(json::parse(R"([{"message_id":"<m@x>"},{"txid":"t1","uid":"5"}])"), gone);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].uid, "5");

    // contacts still holds two entries here, so this also shows that a reader replaces the list it
    // is given and does not add to it.
    read_contacts(json::object(), contacts);
    EXPECT_TRUE(contacts.empty()) << "a list that is not an array reads as empty";
}

TEST(RecordsJson, WrongTypesThrowStrictAndAreSkippedTolerant) {
    const json list = json::parse(R"([{"from":"a@b","trash":"yes","shelf":"s"}])");
    std::vector<SenderRule> rules;
    EXPECT_THROW(read_sender_rules(list, rules), json::type_error);
    ReadFaults faults;
    read_sender_rules(list, rules, &faults);
    EXPECT_EQ(faults.count, 1);
    // With the bad trash value left at false, the shelf is the rule's one target, so the rule
    // itself still passes.
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_FALSE(rules[0].trash);
}

TEST(RecordsJson, ReplyLogOlderThanADayIsLeftOutOfTheFile) {
    const int64_t now = 1800000000;
    std::vector<ReplyLogEntry> log = {{"old@x", now - 86401}, {"edge@x", now - 86400}, {"new@x", now - 3600}};
    json out = reply_log_to_json(log, now);
    // The limit is inclusive: an entry exactly 86400 seconds old is written, one a second older is
    // not.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]["who"], "edge@x");
    EXPECT_EQ(log.size(), 3u) << "the list in memory keeps it";
}

TEST(RecordsJson, DraftBodyIsCappedAndEveryKeyWritten) {
    Draft d;
    d.body = std::string(200001, 'x');
    d.files = {"a", "b"};
    json j = drafts_to_json({d})[0];
    EXPECT_EQ(j["body"].get<std::string>().size(), 200000u);
    // Keys are written for empty fields too; this draft has just a body and files.
    EXPECT_EQ(j.size(), 11u);
    EXPECT_EQ(j["files"], json::array({"a", "b"}));
    EXPECT_FALSE(j.contains("ticked"));
}

TEST(RecordsJson, EntriesOfOneDateAreMergedOnReadAndWrite) {
    nlohmann::json list = nlohmann::json::array({{{"date", "2026-03-14"}, {"note", "one"}},
                                                 {{"date", "2026-03-15"}, {"note", ""}},
                                                 {{"date", "2026-03-14"}, {"note", "two"}},
                                                 {{"date", "2026-03-14"}, {"note", "one"}},
                                                 {{"date", "2026-03-15"}, {"note", "later"}}});
    std::vector<CalendarNote> notes;
    read_calendar_notes(list, notes);
    ASSERT_EQ(notes.size(), 2u);
    // The second "one" is already in the merged note and adds nothing. For the other date the
    // empty first note gives way to "later" without a line break before it.
    EXPECT_EQ(notes[0].note, "one\r\ntwo");
    EXPECT_EQ(notes[1].note, "later");
    std::vector<CalendarNote> doubled = {{"2026-01-01", "a"}, {"2026-01-01", "b"}};
    nlohmann::json written = calendar_notes_to_json(doubled);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]["note"], "a\r\nb");
    EXPECT_EQ(doubled.size(), 2u);  // the list in memory is the caller's
}

TEST(RecordsJson, ALaterEntryIsDroppedOnlyWhenTheMergedNoteHoldsItsText) {
    struct Case {
        std::vector<std::string> entries;  // the notes of one date, in order
        std::string merged;
    };
    // Each note is looked for as a plain piece of text in what has been merged so far, line breaks
    // included, and is added on a new line when it is not found. So "e\r\nt" is dropped after
    // "one\r\ntwo", while "Dentist at 10" is added after "Dentist".
    const Case cases[] = {
        {{"Dentist at 10", "Dentist"}, "Dentist at 10"},           // part of the first line
        {{"one", "two", "e\r\nt"}, "one\r\ntwo"},                  // across the join of two lines
        {{"Dentist", "Dentist at 10"}, "Dentist\r\nDentist at 10"},  // holds the first, is not held by it
        {{"", "", "later"}, "later"},                              // an empty first note takes the text
        {{"a\r\nb", "b", "c", "a"}, "a\r\nb\r\nc"},                // a typed note of two lines
        {{"ab", "ba", "b\r\nb", "ab\r\nba", "aba", "a\r\na"}, "ab\r\nba\r\naba"},  // in what was added since
    };
    for (const Case& c : cases) {
        std::vector<CalendarNote> notes;
        for (const std::string& e : c.entries) notes.push_back({"2026-05-01", e});
        merge_calendar_dates(notes);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].note, c.merged) << c.entries.back();
    }
    // many entries of one date: each new one is added, each repeat and each part of one dropped
    std::vector<CalendarNote> many;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        many.push_back({"2026-05-02", "note " + std::to_string(i) + "."});
        expected += (i ? "\r\n" : "") + many.back().note;
        many.push_back({"2026-05-02", "note " + std::to_string(i / 2) + "."});
        // For i = 1 the three notes are "note 1.", which is new, "note 0.", a repeat, and
        // "0.\r\nnote 1", which spans the join of the two lines. Just the first may reach the
        // result.
        many.push_back({"2026-05-02", i ? std::to_string(i - 1) + ".\r\nnote " + std::to_string(i) : "note"});
    }
    merge_calendar_dates(many);
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0].note, expected);
}
