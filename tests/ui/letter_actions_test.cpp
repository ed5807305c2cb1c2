/*
 * Checks the operations a mail list applies to letters: choosing which ones an action covers,
 * marking, holding, filing, trashing and purging them, and finding the rows that leave a view
 * afterwards. Most tests run on local vectors that stand for the stored lists. Trashing takes two
 * steps: trash_letters changes the marks and returns the server moves, then make_server_moves or
 * run_trash_job carries such moves out. trash_letters takes their UIDVALIDITY from the global
 * folder_validity, which must be filled before it runs.
 */
#include "ui/letter_actions.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/app_state.h"
#include "mail/imap_folder_ops.h"
#include "mail/own_mailbox.h"
#include "ui/letter_views.h"
#include "support/expired_gmail_token.h"

namespace {

// The message id is derived from the uid, so letters built with the same uid agree in both and
// stand for one letter kept in several lists. An empty folder is treated as INBOX.
Letter mail(const std::string& uid, const std::string& folder = "") {
    Letter l = init_letter();
    l.uid = uid;
    l.message_id = "<" + uid + "@x>";
    l.folder = folder;
    return l;
}

std::vector<Letter*> pointers(std::vector<Letter>& list) {
    std::vector<Letter*> out;
    for (Letter& l : list) out.push_back(&l);
    return out;
}

TEST(LetterActions, CollectTakesTickedPassingLettersElseTheSelectedOne) {
    std::vector<Letter> view = {mail("1"), mail("2"), mail("3"), mail("4")};
    view[1].ticked = view[3].ticked = true;
    view[3].outgoing = true;
    std::vector<uint64_t> rows = {0, 1, 2, 3};
    // Letters 1 and 3 are ticked, but 3 is outgoing and fails the predicate. The selected letter 0
    // would pass, yet it is left out because a ticked letter was found.
    EXPECT_EQ(collect_letters(view, rows, 0, may_move_to_held), std::vector<uint64_t>{1});
    // every ticked letter fails: the selected one is taken when it passes, else nothing
    view[1].ticked = false;
    EXPECT_EQ(collect_letters(view, rows, 2, may_move_to_held), std::vector<uint64_t>{2});
    EXPECT_TRUE(collect_letters(view, rows, 3, may_move_to_held).empty());
    EXPECT_TRUE(collect_letters(view, rows, -1, may_move_to_held).empty());
    // a ticked letter that is not listed does not count
    view[0].ticked = true;
    // The third argument is an index into view, like the values in rows, not a position in rows:
    // position 2 would lie past the end of {1, 2}.
    EXPECT_EQ(collect_letters(view, {1, 2}, 2, may_move_to_held), std::vector<uint64_t>{2});
}

TEST(LetterActions, ToggleSetsAllWhenAnyLacksTheMarkElseClearsAll) {
    std::vector<Letter> two = {mail("1"), mail("2")};
    two[0].flagged = true;
    // The return value is the state the letters end in: with one of two flagged the call sets both
    // and returns true, and the next call finds both flagged, clears them and returns false.
    EXPECT_TRUE(toggle_mark_on(pointers(two), LetterMark::flagged));
    EXPECT_TRUE(two[0].flagged && two[1].flagged);
    EXPECT_FALSE(toggle_mark_on(pointers(two), LetterMark::flagged));
    EXPECT_FALSE(two[0].flagged || two[1].flagged);
    EXPECT_TRUE(toggle_mark_on(pointers(two), LetterMark::favourite));
    EXPECT_TRUE(two[1].favourite && !two[1].high_pri && !two[1].flagged);
    EXPECT_TRUE(toggle_mark_on(pointers(two), LetterMark::high_pri));
    EXPECT_TRUE(two[0].high_pri);
}

TEST(LetterActions, HeldMovesAndWhoMayMove) {
    Letter l = mail("1");
    l.trashed = true;
    l.released = true;
    l.ticked = true;
    ASSERT_TRUE(may_move_to_held(l));
    put_in_held(l);
    EXPECT_TRUE(l.held && l.pinned);
    EXPECT_FALSE(l.released || l.trashed || l.ticked);  // a trashed letter leaves the Trash
    EXPECT_TRUE(is_restorable_held(l));
    take_from_held(l);
    EXPECT_TRUE(l.released);
    EXPECT_FALSE(l.held || l.pinned);

    Letter sent = mail("2"), outgoing = mail("3"), draft = mail("4", "draft"), held = mail("5");
    sent.sent_copy = true, outgoing.outgoing = true, held.held = true;
    // Each of the four fails for a reason of its own: a sent copy, an outgoing letter, a draft
    // folder, a letter already held.
    for (const Letter* x : {&sent, &outgoing, &draft, &held}) EXPECT_FALSE(may_move_to_held(*x)) << x->uid;
    held.trashed = true;
    EXPECT_FALSE(is_restorable_held(held));
}

TEST(LetterActions, MarksOfACopyReachEveryStoredLetter) {
    std::vector<Letter> live = {mail("1"), mail("2")}, sent = {mail("1")}, parked = {mail("1")};
    Letter copy = live[0];
    copy.flagged = true;
    copy.held = true;
    spread_marks(copy, {&live, &sent, &parked});
    EXPECT_TRUE(live[0].flagged && sent[0].flagged && parked[0].flagged && parked[0].held);
    EXPECT_FALSE(live[1].flagged);
}

TEST(LetterActions, TrashWritesThroughAndListsServerMoves) {
    std::vector<Letter> live = {mail("1"), mail("2", "Work")}, sent, parked = {mail("1"), mail("9")};
    Letter out = mail("7");
    out.outgoing = true;
    live.push_back(out);
    std::vector<Letter> copies = live;
    copies[0].ticked = true;
    // copies (boxes 3, 5 and 6): the stored letters and the parked list take the value
    std::vector<ServerMove> moves = trash_letters(pointers(copies), true, true, {&live, &sent}, &parked, false);
    EXPECT_TRUE(live[0].trashed && live[1].trashed && parked[0].trashed);
    EXPECT_FALSE(parked[1].trashed);
    EXPECT_FALSE(copies[0].ticked);
    ASSERT_EQ(moves.size(), 2u);  // the outgoing letter moves locally only
    EXPECT_EQ(moves[0].folder, "INBOX");
    EXPECT_EQ(moves[0].uid, "1");
    EXPECT_EQ(moves[1].folder, "Work");
    // restore in Skrit mode: nothing goes to a server; without copies the stored lists stay
    std::vector<Letter> one = {live[0]};
    // The second argument is the trashed value to set, the third says that the pointers lead to
    // copies, and the last is Skrit mode. With the third false only one[0] changes, although &live
    // is passed.
    EXPECT_TRUE(trash_letters(pointers(one), false, false, {&live}, nullptr, true).empty());
    EXPECT_FALSE(one[0].trashed);
    EXPECT_TRUE(live[0].trashed);
}

TEST(LetterActions, DraftsRemovedByIdKeepTheOrderOfTheRest) {
    std::vector<Draft> drafts(4);
    for (int i = 0; i < 4; ++i) drafts[static_cast<size_t>(i)].id = "d" + std::to_string(i);
    // The result counts drafts removed, not ids given: three ids go in, "none" matches nothing,
    // and 2 comes back.
    EXPECT_EQ(remove_drafts_by_id(drafts, {"d2", "d0", "none"}), 2u);
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[0].id, "d1");
    EXPECT_EQ(drafts[1].id, "d3");
}

TEST(LetterActions, PurgedByMessageIdOrFolderAndUid) {
    // An entry is either a message id or a folder and uid joined by a tab. The folder is part of
    // the key because IMAP uids are unique only within one folder: uid 5 is purged in Work but not
    // in INBOX.
    std::vector<std::string> purged = {"<a@x>", "INBOX\t12", "Work\t5"};
    Letter a = mail("99");
    a.message_id = "<a@x>";
    Letter inbox = mail("12");
    Letter work = mail("5", "Work");
    Letter other = mail("5", "INBOX");
    EXPECT_TRUE(is_purged(a, purged));
    EXPECT_TRUE(is_purged(inbox, purged));
    EXPECT_TRUE(is_purged(work, purged));
    EXPECT_FALSE(is_purged(other, purged));
    Letter bare = init_letter();
    // These are the keys an empty message id and an empty uid would build. If they matched, a
    // letter lacking both would count as purged.
    EXPECT_FALSE(is_purged(bare, {"", "INBOX\t"}));
}

TEST(LetterActions, FilingOutcomes) {
    // The field how selects the action: 0 puts a letter back in its box, 1 archives it or, when it
    // is already archived, restores it, and 2 files it on the shelf passed in.
    struct Case {
        int how;
        bool archived, held;
        std::string text;
        bool want_archived, want_held;
        std::string want_shelf;
    } cases[] = {
        {0, true, true, "Back in its box.", false, true, ""},  // a held letter goes back to Held
        {1, false, true, "Archived.", true, false, ""},
        {1, true, false, "Restored.", false, false, "s1"},      // restoring leaves the folder
        {2, true, true, "Filed.", false, false, "s2"},          // filing ends a hold
    };
    for (const Case& c : cases) {
        Letter l = mail("1");
        l.archived = c.archived, l.held = c.held, l.trashed = true, l.ticked = true;
        l.shelf = "s1";
        EXPECT_EQ(file_letter_marks(l, c.how, "s2"), c.text);
        EXPECT_EQ(l.archived, c.want_archived) << c.text;
        EXPECT_EQ(l.held, c.want_held) << c.text;
        // The letters start on shelf s1. Putting back and archiving clear the shelf, restoring
        // keeps s1, and filing replaces it with s2.
        EXPECT_EQ(l.shelf, c.how == 0 || (c.how == 1 && !c.archived) ? "" : c.want_shelf) << c.text;
        EXPECT_FALSE(l.ticked);
    }
    Letter draft = mail("1", "draft");
    EXPECT_EQ(file_letter_marks(draft, 1, ""), "A draft stays in Drafts.");
    EXPECT_FALSE(draft.archived);
}

TEST(LetterActions, CalendarDateAndSubjectComeBackFromTheNoticeBlock) {
    Letter l = mail("1");
    l.body = "Hello\r\n\r\nA calendar notice has been added.\r\nDate: 2026-03-14\r\nSubject: Pi  day\r\n";
    ASSERT_TRUE(take_calendar_from_body(l));
    EXPECT_EQ(l.cal_date, "2026-03-14");
    EXPECT_EQ(l.cal_sub, "Pi  day");
    // a kept subject stays; a date outside 1990..2100 is no date
    Letter late = mail("2");
    late.cal_sub = "kept";
    late.body = "A calendar notice has been added.\r\nDate: 2101-01-01\r\nSubject: other\r\n";
    EXPECT_FALSE(take_calendar_from_body(late));
    EXPECT_EQ(late.cal_sub, "kept");
    // a cut block (fewer than 16 bytes from "Date: ") gives nothing
    Letter cut = mail("3");
    // From "Date: " to the end there are 6 + 9 = 15 bytes, one short of the 16 that the label and
    // a full date need.
    cut.body = "A calendar notice has been added.\r\nDate: 2026-03-1";
    EXPECT_FALSE(take_calendar_from_body(cut));
    Letter none = mail("4");
    none.body = "Date: 2026-03-14\r\n";
    EXPECT_FALSE(take_calendar_from_body(none));
}

TEST(LetterActions, CalendarNoteMerge) {
    std::vector<CalendarNote> notes = {{"2026-03-14", "old"}, {"2026-03-15", ""}};
    merge_calendar_note(notes, "2026-03-14", "Pi day");
    merge_calendar_note(notes, "2026-03-14", "Pi day");  // not repeated
    merge_calendar_note(notes, "2026-03-15", "Ides");     // an empty note becomes the text
    // An unknown date gets an entry even when its text is empty, which brings the list to three.
    merge_calendar_note(notes, "2026-03-16", "");
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].note, "old\r\nPi day");
    EXPECT_EQ(notes[1].note, "Ides");
    EXPECT_EQ(notes[2].date, "2026-03-16");
}

TEST(LetterActions, TrashAndRestoreOnTheServer) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({"Trash"});
    box.append("INBOX", "From: b@example.test\r\nSubject: s\r\nMessage-ID: <ua1@example.test>\r\n\r\nbody\r\n");
    uint64_t uid = box.uids("INBOX").front();
    std::vector<Letter> live = {mail(std::to_string(uid))};
    // the moves carry the folder's stored UIDVALIDITY: a renumbered folder is left alone
    folder_validity = {{"INBOX", box.validity("INBOX") + 1}};
    std::vector<ServerMove> moves = trash_letters(pointers(live), true, false, {}, nullptr, false);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].uid_validity, box.validity("INBOX") + 1);
    // The stored validity is one higher than the server's, so a kept uid may name another message.
    // The move is refused before anything is flagged or copied, as the next two checks show.
    EXPECT_EQ(make_server_moves(box.settings, moves, false), std::string("Trash on the server failed. ") + kFolderRenumbered);
    EXPECT_TRUE(box.uids("INBOX", "DELETED").empty());
    EXPECT_TRUE(box.uids("Trash").empty());
    EXPECT_EQ(purge_target_for(live[0]).uid_validity, box.validity("INBOX") + 1);
    folder_validity = {{"INBOX", box.validity("INBOX")}};
    // The moves are built again because each carries the validity that was stored when
    // trash_letters ran; the earlier list still holds the wrong number.
    moves = trash_letters(pointers(live), true, false, {}, nullptr, false);
    ASSERT_EQ(make_server_moves(box.settings, moves, false), "");
    // Trashing puts a copy in Trash and leaves the original in INBOX marked deleted, under its old
    // uid. The restore below can therefore use the same folder and uid, and clears that mark.
    EXPECT_EQ(box.uids("INBOX", "DELETED"), std::vector<uint64_t>{uid});
    EXPECT_EQ(box.uids("Trash").size(), 1u);
    moves = trash_letters(pointers(live), false, false, {}, nullptr, false);
    ASSERT_EQ(make_server_moves(box.settings, moves, true), "");
    EXPECT_TRUE(box.uids("INBOX", "DELETED").empty());
    // a failed move is told with the first error, and the rest are still made
    std::vector<ServerMove> bad = {ServerMove{"1", "Nowhere", 0, {}}, ServerMove{std::to_string(uid), "INBOX", 0, {}}};
    // The first move names a folder that does not exist. Both carry validity 0, which does not
    // hold up the INBOX move.
    std::string said = make_server_moves(box.settings, bad, false);
    EXPECT_EQ(said.rfind("Trash on the server failed. ", 0), 0u) << said;
    EXPECT_EQ(box.uids("INBOX", "DELETED"), std::vector<uint64_t>{uid});
    folder_validity.clear();
}

TEST(LetterActions, TheTrashWorkerRefreshesARunOutGmailTokenAndKeepsIt) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({"Trash"});
    box.append("INBOX", "From: b@example.test\r\nSubject: s\r\nMessage-ID: <ug1@example.test>\r\n\r\nbody\r\n");
    const uint64_t uid = box.uids("INBOX").front();
    ExpiredGmailToken gmail(box.settings.user, 2);
    TrashJob job{gmail.settings(box.settings), gmail.sign_in(), {ServerMove{std::to_string(uid), "INBOX", 0, {}}}, false};
    EXPECT_EQ(run_trash_job(job), "");
    EXPECT_EQ(box.uids("Trash").size(), 1u);
    gmail.expect_refreshed_and_stored(1);
    // and back again
    gmail.expire();
    TrashJob back{gmail.settings(box.settings), gmail.sign_in(), {ServerMove{std::to_string(uid), "INBOX", 0, {}}}, true};
    EXPECT_EQ(run_trash_job(back), "");
    EXPECT_TRUE(box.uids("INBOX", "DELETED").empty());
    // The expected count rises from 1 to 2 after the second expiry, so it covers the whole test
    // and not the last job alone.
    gmail.expect_refreshed_and_stored(2);
}

}  // namespace

// Dropping the rows that leave, and nothing else, gives the rows a full rebuild would list after the
// change, in the same order: the list can then keep every other row as it is.
TEST(LetterActions, RowsLeavingAfterAChangeAreWhatARebuildDrops) {
    struct Case {
        const char* name;
        int box;
        int pull;
        std::function<void(Letter&)> change;
        size_t leaving;  // of the two changed letters
    };
    const Case cases[] = {
        {"flag in the inbox", 0, 0, [](Letter& l) { l.flagged = true; }, 0},
        {"trash from the inbox", 0, 0, [](Letter& l) { l.trashed = true; }, 2},
        {"unflag under the flagged filter", 0, 4, [](Letter& l) { l.flagged = false; }, 2},
        {"move to Held", 0, 0, put_in_held, 2},
        {"restore from the Trash", 2, 0, [](Letter& l) { l.trashed = false; }, 2},
    };
    for (const Case& c : cases) {
        std::vector<Letter> view;
        for (int i = 0; i < 8; ++i) {
            Letter l = mail(std::to_string(i + 1));
            // Since 5 and 8 share no factor, (i * 5) % 8 gives each day from 10 to 17 once, in the
            // order 10, 15, 12, 17, 14, 11, 16, 13. The vector is therefore not in date order.
            l.date = "Sun, " + std::to_string(10 + (i * 5) % 8) + " Dec 2026 10:00:00 +0000";
            l.flagged = c.pull == 4 && i % 2 == 0;
            l.trashed = c.box == 2 && i % 3 != 1;
            view.push_back(l);
        }
        ViewContext ctx;
        ctx.box = c.box;
        ctx.pull = c.pull;
        const std::vector<uint64_t> before = view_rows(view, ctx, 0);
        ASSERT_GE(before.size(), 3u) << c.name;
        const std::vector<uint64_t> changed = {before[0], before[2]};
        for (uint64_t i : changed) c.change(view[i]);
        const std::vector<size_t> leaving = rows_leaving_view(view, before, changed, ctx);
        EXPECT_EQ(leaving.size(), c.leaving) << c.name;
        std::vector<uint64_t> kept = before;
        // The values in leaving are positions in before, in rising order. Erasing from the back
        // keeps the earlier ones valid: with {0, 2}, erasing 0 first would move the third row to
        // position 1.
        for (auto row = leaving.rbegin(); row != leaving.rend(); ++row) kept.erase(kept.begin() + *row);
        EXPECT_EQ(kept, view_rows(view, ctx, 0)) << c.name;
    }
}
