/*
 * Checks how the result of a mail check is merged into the stored letters when the user may have
 * changed them meanwhile. The usual order is: take_mark_snapshot records the marks at the start,
 * the check works on its own copy, the stored letters change, and merge_checked_letters compares
 * them with the snapshot to decide whose value stands. Further tests cover the sender rules for
 * new arrivals, the step that settles a payment claimed twice, and small helpers for the reply
 * log, the account guard and status texts.
 */
#include "ui/mail_check_merge.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "mail/sender_rules.h"

namespace {

// Folder and uid are both set, so letters join by that pair. The message id is derived from the
// uid alone, so letters of different folders can share it.
Letter mail(const std::string& uid) {
    Letter l = init_letter();
    l.uid = uid;
    l.message_id = "<" + uid + "@x>";
    l.folder = "INBOX";
    return l;
}

// The pointer leads into the list passed in, so it is good only until that list changes; nullptr
// means no letter has that uid.
const Letter* find_uid(const std::vector<Letter>& list, const std::string& uid) {
    for (const Letter& l : list)
        if (l.uid == uid) return &l;
    return nullptr;
}

// The user's change made while the check ran, applied to the stored letter; the checked copy was
// made from the letter as it was at the start.
struct UserChange {
    const char* what;
    void (*change)(Letter&);
    // Must answer false for a letter nobody changed, since the loop also runs it on letter 2.
    bool (*kept)(const Letter&);
};

TEST(MailCheckMerge, EveryMarkTheUserChangedWhileTheCheckRanSurvives) {
    const UserChange changes[] = {
        {"flag", [](Letter& l) { l.flagged = true; }, [](const Letter& l) { return l.flagged; }},
        {"favourite", [](Letter& l) { l.favourite = true; }, [](const Letter& l) { return l.favourite; }},
        {"priority", [](Letter& l) { l.high_pri = true; }, [](const Letter& l) { return l.high_pri; }},
        {"moved to Held", [](Letter& l) { l.held = true; l.pinned = true; },
         [](const Letter& l) { return l.held && l.pinned; }},
        {"trashed", [](Letter& l) { l.trashed = true; }, [](const Letter& l) { return l.trashed; }},
        {"archived", [](Letter& l) { l.archived = true; }, [](const Letter& l) { return l.archived; }},
        {"filed", [](Letter& l) { l.shelf = "s1"; }, [](const Letter& l) { return l.shelf == "s1"; }},
        {"calendar", [](Letter& l) { l.cal_date = "2026-01-02"; l.cal_sub = "Tea"; l.cal_asked = true; },
         [](const Letter& l) { return l.cal_date == "2026-01-02" && l.cal_sub == "Tea" && l.cal_asked; }},
        {"read", [](Letter& l) { l.unread = false; }, [](const Letter& l) { return !l.unread; }},
        {"replied by hand", [](Letter& l) { l.replied = true; l.invoice = "1Toll"; },
         [](const Letter& l) { return l.replied && l.invoice == "1Toll"; }},
        {"ticked", [](Letter& l) { l.ticked = true; }, [](const Letter& l) { return l.ticked; }},
    };
    for (const UserChange& c : changes) {
        std::vector<Letter> stored = {mail("1"), mail("2")};
        const MarkSnapshot start = take_mark_snapshot(stored);
        // The copy is taken before c.change, so it lacks the user's mark; a merge that simply
        // replaced stored with checked would lose it. Letter 3 is the arrival that makes three.
        std::vector<Letter> checked = stored;  // the check's copy, from the start
        checked.push_back(mail("3"));
        c.change(stored[0]);
        merge_checked_letters(stored, checked, &start, {});
        ASSERT_EQ(stored.size(), 3u) << c.what;
        const Letter* l = find_uid(stored, "1");
        ASSERT_NE(l, nullptr) << c.what;
        EXPECT_TRUE(c.kept(*l)) << c.what;
        EXPECT_FALSE(c.kept(*find_uid(stored, "2"))) << c.what << " leaked to another letter";
    }
}

TEST(MailCheckMerge, WhatTheCheckDecidedStandsWhereTheUserChangedNothing) {
    std::vector<Letter> stored = {mail("1"), mail("2")};
    stored[1].held = true;
    const MarkSnapshot start = take_mark_snapshot(stored);
    std::vector<Letter> checked = stored;
    // the toll pass held and answered letter 1 and released letter 2; the server says 1 was read
    checked[0].held = true;
    checked[0].replied = true;
    checked[0].invoice = "1Addr";
    checked[0].invoice_index = 7;
    checked[0].ask = 1007;
    checked[0].unread = false;
    checked[1].held = false;
    checked[1].released = true;
    stored[0].flagged = true;  // meanwhile the user only flagged letter 1
    // Marks are compared one by one: flagged differs from the snapshot, so the user's value stays,
    // while held, replied and unread still equal it in stored, so the check's values go in.
    merge_checked_letters(stored, checked, &start, {});
    const Letter& one = *find_uid(stored, "1");
    EXPECT_TRUE(one.held && one.replied && one.flagged && !one.unread);
    EXPECT_EQ(one.invoice, "1Addr");
    EXPECT_EQ(one.invoice_index, 7u);
    EXPECT_EQ(one.ask, 1007);
    const Letter& two = *find_uid(stored, "2");
    EXPECT_TRUE(!two.held && two.released);
}

TEST(MailCheckMerge, TheUsersReleaseOfAHeldLetterBeatsTheChecksCopy) {
    std::vector<Letter> stored = {mail("1")};
    stored[0].held = true;
    const MarkSnapshot start = take_mark_snapshot(stored);
    std::vector<Letter> checked = stored;
    stored[0].held = false;
    stored[0].released = true;
    stored[0].pinned = true;
    merge_checked_letters(stored, checked, &start, {});
    EXPECT_FALSE(stored[0].held);
    EXPECT_TRUE(stored[0].released && stored[0].pinned);
}

// The letter view released a letter by its payment note while a check ran: the record of the txid
// it used stays, or the payment could release a second letter later.
TEST(MailCheckMerge, APaymentTheViewRecordedMeanwhileStays) {
    std::vector<Letter> stored = {mail("1"), mail("2")};
    stored[0].held = stored[1].held = true;
    const MarkSnapshot start = take_mark_snapshot(stored);
    std::vector<Letter> checked = stored;
    checked[1].held = false;
    checked[1].paid = std::string(64, 'b');  // the check's own match stands too
    stored[0].held = false;
    stored[0].released = true;
    stored[0].paid = std::string(64, 'a');
    // Letter 1's paid changed in stored and letter 2's in checked; both changes survive because
    // the other side left that letter alone.
    merge_checked_letters(stored, checked, &start, {});
    EXPECT_EQ(find_uid(stored, "1")->paid, std::string(64, 'a'));
    EXPECT_TRUE(find_uid(stored, "1")->released);
    EXPECT_EQ(find_uid(stored, "2")->paid, std::string(64, 'b'));
}

TEST(MailCheckMerge, StoredStateTheCheckLacksIsCarried) {
    std::vector<Letter> stored = {mail("1"), mail("2"), mail("3")};
    stored[0].body = "<html><body>the whole letter</body></html>";
    stored[0].body_fetched = true;
    stored[1].pay_tx = "ab";
    stored[1].pay_sats = 500;
    stored[1].pay_real = 500;
    stored[2].invoice_index = 4;
    stored[2].ask = 1004;
    std::vector<Letter> checked = {mail("1"), mail("2"), mail("3")};
    checked[0].body = "short";
    // With no snapshot the merge cannot tell who changed what, so it fills gaps: a fetched body
    // outlives the shorter one, and payment and invoice values stay where the checked letter has
    // none.
    merge_checked_letters(stored, checked, nullptr, {});
    EXPECT_EQ(stored[0].body, "<html><body>the whole letter</body></html>");
    EXPECT_TRUE(stored[0].body_fetched);
    EXPECT_EQ(stored[1].pay_tx, "ab");
    EXPECT_EQ(stored[1].pay_sats, 500);
    EXPECT_EQ(stored[1].pay_real, 500);
    EXPECT_EQ(stored[2].invoice_index, 4u);
    EXPECT_EQ(stored[2].ask, 1004);
}

TEST(MailCheckMerge, LettersLeftOutOfTheCheckStayOnlyWhenTheUserChangedThem) {
    std::vector<Letter> stored = {mail("1"), mail("2"), mail("3")};
    const MarkSnapshot start = take_mark_snapshot(stored);
    stored[1].favourite = true;  // changed meanwhile, and the check no longer lists it
    std::vector<Letter> checked = {mail("1")};
    // Letter 2 differs from its snapshot and is kept although the check omits it; letter 3 is
    // unchanged, so its absence from the check removes it.
    merge_checked_letters(stored, checked, &start, {});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(find_uid(stored, "2"), nullptr);
    EXPECT_EQ(find_uid(stored, "3"), nullptr);
}

TEST(MailCheckMerge, PurgedLettersNeverComeBack) {
    std::vector<Letter> stored = {mail("1")};
    std::vector<Letter> checked = {mail("1"), mail("2"), mail("3")};
    Letter no_id = mail("4");
    no_id.message_id.clear();
    checked.push_back(no_id);
    // A purged letter is named by its message id, or by folder, a tab and uid when it has no
    // message id. Of the four checked letters, 2 and 4 match a key and are left out.
    merge_checked_letters(stored, checked, nullptr, {"<2@x>", "INBOX\t4"});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(find_uid(stored, "1"), nullptr);
    EXPECT_NE(find_uid(stored, "3"), nullptr);
}

TEST(MailCheckMerge, LettersJoinByFolderAndUidElseMessageId) {
    Letter other_folder = mail("1");
    other_folder.folder = "Work";
    other_folder.flagged = true;
    Letter by_id = init_letter();
    by_id.message_id = "<m@x>";
    by_id.favourite = true;
    std::vector<Letter> stored = {other_folder, by_id};
    // inbox_one has the same uid and message id as other_folder, yet must not inherit its flag:
    // where a uid is present, folder and uid decide. The message id serves for fresh_by_id, which
    // has no uid.
    Letter inbox_one = mail("1");
    inbox_one.folder = "";  // counts as INBOX
    Letter fresh_by_id = init_letter();
    fresh_by_id.message_id = "<m@x>";
    merge_checked_letters(stored, {inbox_one, fresh_by_id}, nullptr, {});
    // other_folder is gone because the check does not list it, and the result follows the order of
    // checked, so stored[0] is inbox_one.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_FALSE(stored[0].flagged) << "a letter of another folder with the same uid is another letter";
    EXPECT_TRUE(stored[1].favourite);
}

// The handler applies the sender rules to the arrivals only: a letter the user took out of a rule's
// folder stays where the user put it.
TEST(MailCheckMerge, RulesActOnceOnTheLettersACheckBrings) {
    // The globals below are shared state, so the test holds their mutex from the first write to
    // the clean-up; being recursive, it can be locked again by functions called on this thread.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    shelves = {Shelf{"s1", "Bob"}};
    SenderRule rule{};
    rule.from = "bob@example.test";
    rule.shelf = "s1";
    sender_rules = {rule};
    Letter known = mail("1");
    known.from = "Bob <bob@example.test>";  // filed once, then taken back to the inbox by the user
    live_letters = {known};
    // Must be taken before the merge: a letter whose key is missing from this list counts as an
    // arrival, so keys taken afterwards would leave no arrivals.
    const std::vector<std::string> before = letter_arrival_keys(live_letters);
    Letter arrival = mail("2");
    arrival.from = known.from;
    merge_checked_letters(live_letters, {known, arrival}, nullptr, {});
    EXPECT_EQ(apply_rules_to_arrivals(before), 1);
    EXPECT_EQ(find_uid(live_letters, "1")->shelf, "");
    EXPECT_EQ(find_uid(live_letters, "2")->shelf, "s1");
    sender_rules.clear();
    shelves.clear();
    live_letters.clear();
    server_move_queue.clear();
}

TEST(MailCheckMerge, ReplyLogKeepsTheLastDay) {
    const int64_t now = 1'800'000'000;
    // The limit is 86400 seconds inclusive: b@x, exactly a day old, stays, while a@x, one second
    // older, goes.
    std::vector<ReplyLogEntry> log = {{"a@x", now - 86401}, {"b@x", now - 86400}, {"c@x", now - 5}, {"d@x", now}};
    std::vector<ReplyLogEntry> kept = recent_reply_log(log, now);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].who, "b@x");
    EXPECT_EQ(kept[2].who, "d@x");
}

TEST(MailResults, AccountGuard) {
    struct Case {
        const char* result_user;
        const char* active;
        // Whether a result that names no user is accepted; it does not help when another user is
        // named or no mailbox is active.
        bool empty_passes;
        bool applies;
    } cases[] = {
        {"Alice@Example.test", "alice@example.test", false, true},
        {"dora@example.test", "alice@example.test", true, false},
        {"", "alice@example.test", true, true},
        {"", "alice@example.test", false, false},
        {"alice@example.test", "", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(result_for_active_mailbox(c.result_user, c.active, c.empty_passes), c.applies)
            << c.result_user << " / " << c.active;
}

TEST(MailResults, SearchStatusTexts) {
    struct Case {
        size_t shown, total;
        int page;
        const char* text;
    } cases[] = {
        {0, 0, 0, "No letters matched."},
        {100, 340, 0, "Showing the latest 100 matches."},
        {1, 1, 0, "1 letter."},
        {7, 7, 0, "7 letters."},
        {100, 340, 1, "Older matches."},
        {0, 340, 3, "Older matches."},
    };
    // On page 0 the text depends on the counts: none, one, all shown, or 100 of 340. On later
    // pages it stays the same even with nothing shown.
    for (const Case& c : cases) EXPECT_EQ(search_status_text(c.shown, c.total, c.page, 100), c.text);
}

TEST(MailResults, ASendResultWithoutTextNeverReadsSentUnlessItWent) {
    const std::string error = "The outgoing server refused the letter.";
    const std::string empty;
    EXPECT_EQ(send_result_text(true, &empty), "Sent.");
    EXPECT_EQ(send_result_text(true, nullptr), "Sent.");
    EXPECT_EQ(send_result_text(false, &empty), "The letter was not sent.");
    EXPECT_EQ(send_result_text(false, nullptr), "The letter was not sent.");
    EXPECT_EQ(send_result_text(false, &error), error);
}

}  // namespace

// The toll pass matched a payment that the letter view gave to another letter while the check ran:
// the letter that had it first keeps it, the check's letter waits again.
TEST(MailCheckMerge, APaymentTakenMeanwhileStaysWithTheFirstLetter) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    const std::string taken(64, 'c'), own(64, 'd');
    live_letters = {mail("1"), mail("2"), mail("3")};
    for (Letter& l : live_letters) l.held = true;
    // Taken once all three letters are held, so the later releases count as changes since the
    // start.
    const MarkSnapshot start = take_mark_snapshot(live_letters);
    std::vector<Letter> checked = live_letters;
    checked[0].held = false;
    checked[0].paid = taken;
    checked[2].held = false;
    checked[2].paid = own;
    live_letters[1].held = false;  // the view released letter 2 by its note naming that payment
    live_letters[1].released = true;
    live_letters[1].paid = taken;
    merge_checked_letters(live_letters, checked, &start, {});
    // Runs after the merge because the clash shows only in the merged list, where letters 1 and 2
    // both carry the same paid value. Letter 1 goes back to held with paid empty; letter 3's
    // payment has no second claimant and stays.
    drop_credits_taken_meanwhile(live_letters, &start);
    EXPECT_TRUE(find_uid(live_letters, "1")->held);
    EXPECT_EQ(find_uid(live_letters, "1")->paid, "");
    EXPECT_EQ(find_uid(live_letters, "2")->paid, taken);
    EXPECT_FALSE(find_uid(live_letters, "2")->held);
    EXPECT_EQ(find_uid(live_letters, "3")->paid, own);  // a payment nobody else has stays matched
    EXPECT_FALSE(find_uid(live_letters, "3")->held);
    live_letters.clear();
}
