/*
 * Checks how letters are picked for a box, sorted, and recognised again after the list changes.
 * letter_in_view decides whether a letter shows in a ViewContext, view_rows returns the indices of
 * the letters shown in sorted order, and row_of_letter finds a kept letter among those rows. Other
 * tests build the drafts, sent and filed lists that such views read. The earlier tests pass list
 * and context explicitly; the last one sets the window's globals and tests the forms that read
 * them.
 */
#include "ui/letter_views.h"

#include "core/app_state.h"
#include "core/search_list.h"
#include "ui/view_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

Letter mail(const std::string& uid, const std::string& date = "Mon, 3 Jun 2024 10:00:00 +0000") {
    Letter l = init_letter();
    l.uid = uid;
    l.message_id = "<" + uid + "@x>";
    l.date = date;
    l.from = "a@example.com";
    return l;
}

// The wallet is ready unless a test says otherwise, so a letter that fails to show is refused for
// its box, filter or marks and not for the wallet.
ViewContext box(int b, int pull = 0) {
    ViewContext ctx;
    ctx.box = b;
    ctx.pull = pull;
    ctx.wallet_ready = true;
    return ctx;
}

TEST(LetterInView, BoxesOfOrdinaryMail) {
    Letter plain = mail("1");
    Letter held = mail("2");
    held.held = true;
    Letter trashed = mail("3");
    trashed.trashed = true;
    Letter archived = mail("4");
    archived.archived = true;
    Letter filed = mail("5");
    filed.shelf = "s1";
    Letter sent = mail("6");
    sent.sent_copy = true;
    Letter draft = mail("7");
    draft.folder = "draft";
    Letter flagged_held = mail("8");
    flagged_held.held = flagged_held.flagged = true;

    // Every letter here belongs to exactly one of the seven boxes, so a mark that moves a letter
    // into its box must also take it out of the inbox.
    struct Row {
        const Letter* letter;
        bool in[7];  // boxes 0..6 (box 6 shows folder "s1")
    } rows[] = {
        {&plain, {true, false, false, false, false, false, false}},
        {&held, {false, true, false, false, false, false, false}},
        {&trashed, {false, false, true, false, false, false, false}},
        {&archived, {false, false, false, false, false, true, false}},
        {&filed, {false, false, false, false, false, false, true}},
        {&sent, {false, false, false, true, false, false, false}},
        {&draft, {false, false, false, false, true, false, false}},
    };
    for (const Row& r : rows)
        for (int b = 0; b < 7; ++b) {
            ViewContext ctx = box(b);
            ctx.shelf_id = "s1";
            EXPECT_EQ(letter_in_view(*r.letter, ctx), r.in[b]) << "uid " << r.letter->uid << " box " << b;
        }

    // marks show held letters in the inbox; Latest does not
    EXPECT_TRUE(letter_in_view(flagged_held, box(0, 4)));
    EXPECT_FALSE(letter_in_view(flagged_held, box(0, 0)));
    EXPECT_FALSE(letter_in_view(plain, box(0, 5)));
    Letter urgent = mail("9");
    urgent.precedence = "URGENT";
    EXPECT_TRUE(letter_in_view(urgent, box(0, 6)));
    urgent.precedence = "bulk";
    EXPECT_FALSE(letter_in_view(urgent, box(0, 6)));
    // e-mail mode leaves Unread and New to the server
    Letter read = mail("10");
    read.unread = false;
    EXPECT_TRUE(letter_in_view(read, box(0, 1)));

    // search results: everything not trashed, whatever the box
    ViewContext search = box(5);
    search.search_shown = true;
    EXPECT_TRUE(letter_in_view(plain, search));
    EXPECT_TRUE(letter_in_view(held, search));
    EXPECT_FALSE(letter_in_view(trashed, search));
}

TEST(LetterInView, SkritLettersNeedAWalletAndTheirParty) {
    Letter to_me = mail("");
    to_me.uid.clear();
    to_me.folder = "skrit";
    to_me.to = "me@house.test";
    to_me.from = "them@other.test";
    Letter from_me = to_me;
    from_me.to = "them@other.test";
    from_me.from = "me@house.test";
    from_me.outgoing = true;
    Letter unread_held = to_me;
    unread_held.held = true;

    auto skrit = [](int b, int pull = 0, bool ready = true) {
        ViewContext ctx = box(b, pull);
        ctx.skrit_mode = true;
        ctx.wallet_ready = ready;
        ctx.is_pay_as = [](const std::string& a) { return a == "me@house.test"; };
        return ctx;
    };
    EXPECT_TRUE(letter_in_view(to_me, skrit(0)));
    EXPECT_FALSE(letter_in_view(to_me, skrit(0, 0, false)));
    EXPECT_FALSE(letter_in_view(from_me, skrit(0)));
    EXPECT_TRUE(letter_in_view(from_me, skrit(3)));
    EXPECT_FALSE(letter_in_view(to_me, skrit(3)));
    EXPECT_TRUE(letter_in_view(to_me, skrit(0, 1)));
    // Filter 1 does not bring a held letter into the inbox, unlike filter 4 for the flagged one in
    // the test above.
    EXPECT_FALSE(letter_in_view(unread_held, skrit(0, 1)));
    // no wallet: only drafts
    Letter draft = mail("d");
    draft.folder = "draft";
    EXPECT_TRUE(letter_in_view(draft, skrit(4, 0, false)));
    // e-mail mode hides Skrit letters while no wallet is ready
    ViewContext email = box(0);
    email.wallet_ready = false;
    EXPECT_FALSE(letter_in_view(to_me, email));
}

TEST(LetterOrder, TotalOrderWithTies) {
    std::vector<Letter> list = {
        mail("5", "Mon, 3 Jun 2024 10:00:00 +0000"),
        mail("7", "Mon, 3 Jun 2024 10:00:00 +0000"),
        mail("", "Mon, 3 Jun 2024 10:00:00 +0000"),
        mail("", "Mon, 3 Jun 2024 10:00:00 +0000"),
        mail("2", "garbage"),
        mail("9", "Tue, 4 Jun 2024 10:00:00 +0000"),
    };
    list[2].message_id = "<a>";
    list[3].message_id = "<b>";
    std::vector<uint64_t> rows = view_rows(list, box(0), 0);
    // Index 5 has the newest date. The four letters of 3 June tie and fall back to the higher uid
    // (7, then 5), then come the letters without a uid, by higher message id (b before a). The
    // unreadable date sorts as the oldest. Without these tie-breaks, letters of equal date could
    // change places between two sorts.
    EXPECT_EQ(rows, (std::vector<uint64_t>{5, 1, 0, 3, 2, 4}));
    rows = view_rows(list, box(0), 1);
    // Oldest first is the exact reverse, ties included.
    EXPECT_EQ(rows, (std::vector<uint64_t>{4, 2, 3, 0, 1, 5}));
    // by size, ties newest first
    list[0].body = std::string(100, 'x');
    list[1].attachments.push_back(Attachment{});
    // Attachment sizes count towards a letter's size: 150 here outranks the 100 bytes of body in
    // list[0].
    list[1].attachments.back().size = 150;
    rows = view_rows(list, box(0), 2);
    EXPECT_EQ(rows[0], 1u);
    EXPECT_EQ(rows[1], 0u);
    rows = view_rows(list, box(0), 3);
    EXPECT_EQ(rows.back(), 1u);
    EXPECT_EQ(rows[rows.size() - 2], 0u);
    // letter_order agrees with the sorted rows and is a strict weak order
    for (int sort_kind = 0; sort_kind < 4; ++sort_kind) {
        rows = view_rows(list, box(0), sort_kind);
        // Neighbouring rows must compare true one way and false the other, so no two letters rank
        // as equal. The loop after this one checks that no letter precedes itself, which std::sort
        // needs from a comparison.
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            EXPECT_TRUE(letter_order(list, rows[i], rows[i + 1], sort_kind));
            EXPECT_FALSE(letter_order(list, rows[i + 1], rows[i], sort_kind));
        }
        for (uint64_t i = 0; i < list.size(); ++i) EXPECT_FALSE(letter_order(list, i, i, sort_kind));
    }
}

TEST(LetterViews, DraftsReversedAndSentViewWithoutDuplicates) {
    std::vector<Draft> ds(3);
    // The saved times are equal, so the expected 2, 1, 0 below tests the tie-break and not the
    // dates.
    for (int i = 0; i < 3; ++i) ds[i].id = "d" + std::to_string(i), ds[i].saved = "Mon, 3 Jun 2024 10:00:00 +0000";
    ds[1].ticked = true;
    std::vector<Letter> view = make_drafts_view(ds);
    ASSERT_EQ(view.size(), 3u);
    EXPECT_EQ(view[1].folder, "draft");
    EXPECT_TRUE(view[1].ticked);
    EXPECT_FALSE(view[0].unread);
    EXPECT_EQ(view_rows(view, box(4), 0), (std::vector<uint64_t>{2, 1, 0}));

    Letter s1 = mail("1");
    s1.sent_copy = true;
    Letter live_copy = s1;  // the same letter also listed from the inbox
    Letter live_other = mail("2");
    live_other.outgoing = true;
    Letter no_id = mail("3");
    no_id.outgoing = true;
    no_id.message_id.clear();
    // live_copy shares s1's message id and is dropped as a duplicate, live_other joins because it
    // is outgoing, and no_id is left out although outgoing, having no message id to compare.
    std::vector<Letter> sent = make_sent_view(false, {}, {s1}, {live_copy, live_other, no_id});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].uid, "1");
    EXPECT_EQ(sent[1].uid, "2");

    std::vector<Letter> filed;
    Letter a = mail("4");
    a.archived = true;
    add_to_filed_view(filed, a, box(5));
    add_to_filed_view(filed, a, box(5));
    EXPECT_EQ(filed.size(), 1u);
}

TEST(LetterViews, SameLetterAndTheKeptSelection) {
    Letter a = mail("10");
    Letter b = mail("10");
    // The message ids match here. With both cleared, folder and uid decide instead, and the folder
    // left by init_letter counts as INBOX.
    EXPECT_TRUE(same_letter(a, b));
    a.message_id.clear();
    b.message_id.clear();
    b.folder = "INBOX";
    EXPECT_TRUE(same_letter(a, b));
    b.folder = "Archive";
    EXPECT_FALSE(same_letter(a, b));
    a.uid.clear();
    // With neither a message id nor a uid there is nothing to compare, so the letter does not even
    // match itself.
    EXPECT_FALSE(same_letter(a, a));

    // a letter that arrives above the selected one does not move the selection to another letter
    std::vector<Letter> list = {mail("1", "Mon, 3 Jun 2024 10:00:00 +0000"), mail("2", "Tue, 4 Jun 2024 10:00:00 +0000")};
    // A copy, not a pointer into list: push_back below may move the elements and leave such a
    // pointer dangling.
    Letter selected = list[0];
    list.push_back(mail("3", "Wed, 5 Jun 2024 10:00:00 +0000"));
    std::vector<uint64_t> rows = view_rows(list, box(0), 0);
    // The rows run 5, 4, 3 June, so the selected letter is now row 2; before the arrival it was
    // row 1.
    EXPECT_EQ(row_of_letter(list, rows, &selected), 2);
    list[0].trashed = true;
    rows = view_rows(list, box(0), 0);
    EXPECT_EQ(row_of_letter(list, rows, &selected), -1);
    EXPECT_EQ(row_of_letter(list, rows, nullptr), -1);
}

// The forms without a context read the window's own state: box, mode, filter, order and lists.
TEST(LetterViews, TheWindowsOwnStateFormsAnswerAsTheExplicitOnes) {
    const int saved_box = current_box;
    const int32_t saved_pull = pull, saved_sort = sort;
    const bool saved_mode = skrit_mode, saved_search = search_list_shown;
    std::vector<Letter> saved_live = live_letters, saved_filed = filed_view;
    // The short forms take no context, so the globals they read get known values before the first
    // call.
    skrit_mode = search_list_shown = false;
    pull = 0;

    Letter archived = mail("4");
    archived.archived = true;
    Letter plain = mail("5");
    current_box = 5;
    filed_view.clear();
    EXPECT_TRUE(letter_in_view(archived));
    EXPECT_FALSE(letter_in_view(plain));
    add_to_filed_view(archived);
    add_to_filed_view(archived);
    add_to_filed_view(plain);
    ASSERT_EQ(filed_view.size(), 1u) << "once, and only what box 5 shows";
    EXPECT_EQ(filed_view[0].uid, "4");

    current_box = 0;
    EXPECT_TRUE(letter_in_view(plain));
    live_letters = {mail("1", "Mon, 3 Jun 2024 10:00:00 +0000"), mail("2", "Tue, 4 Jun 2024 10:00:00 +0000")};
    for (int32_t order : {0, 1}) {
        sort = order;
        EXPECT_EQ(letter_order(0, 1), letter_order(live_letters, 0, 1, order)) << order;
        EXPECT_EQ(letter_order(1, 0), letter_order(live_letters, 1, 0, order)) << order;
    }
    sort = 0;
    // Index 1 is the letter of 4 June, so it precedes index 0.
    EXPECT_TRUE(letter_order(1, 0)) << "newest first";

    current_box = saved_box;
    pull = saved_pull;
    sort = saved_sort;
    skrit_mode = saved_mode;
    search_list_shown = saved_search;
    live_letters = std::move(saved_live);
    filed_view = std::move(saved_filed);
}

}  // namespace
