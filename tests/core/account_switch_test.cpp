/*
 * Moves account records into the globals of the active account and back, and checks what each step
 * may touch. switch_account loads the record at an index into globals such as `user`, `seen_uid`
 * and `live_letters`; sync_active_account writes them back to the record at `active_account`;
 * sign_in_account picks or adds the record for the `user` global. While an account is active its
 * letters are held in `live_letters`, not in its record. Leaving an account goes in the order
 * sync, new index, switch, because the switch overwrites the globals.
 */
#include "core/account.h"
#include "core/app_state.h"
#include "core/state_writer.h"
#include "state_test_util.h"

#include <gtest/gtest.h>

namespace {

// The other members keep the values a plain Letter starts with; tests set `held` or `pinned` on
// the result where they need them.
Letter letter(const char* uid, const char* subject) {
    Letter l;
    l.uid = uid;
    l.subject = subject;
    return l;
}

// Every per-account field set to a value unlike its start value.
Account full_account(const std::string& name, uint64_t seen) {
    // The numbers derived from `seen` differ from each other, so swapped fields show up: 50 gives
    // a wall of 49 and folder numbers 57 and 58. `seen` must be at least 1, or the unsigned `seen
    // - 1` wraps to a huge value.
    Account a;
    a.imap_host = "imap." + name;
    a.smtp_host = "smtp." + name;
    a.imap_port = 1993;
    a.smtp_port = 1587;
    a.tls = false;
    a.user = "me@" + name;
    a.pass = "pw-" + name;
    a.client_id = "cid-" + name;
    a.client_secret = "cs-" + name;
    a.refresh = "rt-" + name;
    a.gmail = true;
    a.token_expiry = 1700000000;
    a.seen_uid = seen;
    a.wall_uid = seen - 1;
    a.wall_set = true;
    a.letters = {letter("1", ("hello " + name).c_str())};
    a.purged = {"p-" + name};
    a.allow = {"friend@" + name};
    a.uid_validity = {{"INBOX", seen + 7}, {"Sent", seen + 8}};
    return a;
}

// The test framework builds a new fixture for each test, so `root` is set up before the body runs
// and torn down after it.
struct AccountSwitch : testing::Test {
    FreshStateRoot root;
};

}  // namespace

TEST_F(AccountSwitch, EveryPerAccountFieldRoundTripsThroughTheGlobals) {
    accounts = {full_account("one.example", 50), full_account("two.example", 70)};
    active_account = 0;
    switch_account(0);
    access_token = "live token";
    EXPECT_EQ(user, "me@one.example");
    EXPECT_TRUE(use_gmail);

    // Out of the globals into the record, then in again from the other record and back.
    const Account before = accounts[0];
    // The sync has to come before the switch: it puts the globals into record 0 while they still
    // hold that account's values.
    sync_active_account();
    active_account = 1;
    switch_account(1);
    EXPECT_EQ(imap_host, "imap.two.example");
    EXPECT_EQ(access_token, "") << "the access token never crosses a switch";
    active_account = 0;
    switch_account(0);
    sync_active_account();
    // The snapshot is taken from the globals after the way out and back. A field that the switch
    // or the snapshot left out would show a start value or the other account's value here.
    Account now = snapshot_account();
    const Account& a = before;
    EXPECT_EQ(now.imap_host, a.imap_host);
    EXPECT_EQ(now.smtp_host, a.smtp_host);
    EXPECT_EQ(now.imap_port, a.imap_port);
    EXPECT_EQ(now.smtp_port, a.smtp_port);
    EXPECT_EQ(now.tls, a.tls);
    EXPECT_EQ(now.user, a.user);
    EXPECT_EQ(now.pass, a.pass);
    EXPECT_EQ(now.client_id, a.client_id);
    EXPECT_EQ(now.client_secret, a.client_secret);
    EXPECT_EQ(now.refresh, a.refresh);
    EXPECT_EQ(now.gmail, a.gmail);
    EXPECT_EQ(now.token_expiry, a.token_expiry);
    EXPECT_EQ(now.seen_uid, a.seen_uid);
    EXPECT_EQ(now.wall_uid, a.wall_uid);
    EXPECT_EQ(now.wall_set, a.wall_set);
    // Compared with literals rather than with `before`: that copy was taken while the account was
    // active, when its letters were in `live_letters`.
    ASSERT_EQ(now.letters.size(), 1u);
    EXPECT_EQ(now.letters[0].subject, "hello one.example");
    EXPECT_EQ(now.purged, a.purged);
    EXPECT_EQ(now.allow, a.allow);
    EXPECT_EQ(now.uid_validity, a.uid_validity);
}

TEST_F(AccountSwitch, SwitchEmptiesSentListsPagingAndSearch) {
    accounts = {full_account("one.example", 50)};
    sent_letters.push_back(letter("9", "sent"));
    inbox_paging.stack = {5, 6};
    inbox_paging.before = 5;
    sent_paging.more = true;
    search_list_shown = true;
    // State while a search is shown: the real inbox is parked and `live_letters` holds the hits.
    // Leaving the search must put "real" back and drop "found".
    parked_letters = {letter("3", "real")};
    live_letters = {letter("4", "found")};
    search_uids = {4};
    search_folder = "INBOX";
    search_page = 2;
    switch_account(7);  // out of range: only the search list is left
    EXPECT_FALSE(search_list_shown);
    ASSERT_EQ(live_letters.size(), 1u);
    EXPECT_EQ(live_letters[0].subject, "real");
    EXPECT_TRUE(parked_letters.empty());
    EXPECT_TRUE(search_uids.empty());
    EXPECT_EQ(search_folder, "");
    EXPECT_EQ(search_page, 0);
    // Index 7 names no account, so the sent list of the present one stays. The valid index 0 below
    // is what empties it, together with both paging states.
    EXPECT_EQ(sent_letters.size(), 1u);
    switch_account(0);
    EXPECT_TRUE(sent_letters.empty());
    EXPECT_TRUE(inbox_paging.stack.empty());
    EXPECT_EQ(inbox_paging.before, 0u);
    EXPECT_FALSE(sent_paging.more);
}

TEST_F(AccountSwitch, TollWallStartsAtTheHighestSeenUid) {
    Account a = full_account("one.example", 500);
    // With `wall_set` false the switch has to choose the wall itself. It takes `seen_uid`, 500,
    // and releases held mail below it: uid 480 is let go, 501 is not.
    a.wall_set = false;
    a.wall_uid = 0;
    Letter held = letter("480", "old held");
    held.held = true;
    Letter pinned = held;
    // Same uid 480 as `held`, so the pin alone decides that this one is not released.
    pinned.pinned = true;
    Letter newer = letter("501", "new held");
    newer.held = true;
    Letter junk_uid = letter("x1", "bad uid");
    junk_uid.held = true;
    a.letters = {held, pinned, newer, junk_uid};
    accounts = {a};
    mail_wall = true;
    min_sats = 10;
    switch_account(0);
    EXPECT_TRUE(wall_set);
    EXPECT_EQ(wall_uid, 500u);
    EXPECT_FALSE(live_letters[0].held);
    EXPECT_TRUE(live_letters[1].held) << "pinned stays held";
    EXPECT_TRUE(live_letters[2].held) << "above the wall";
    EXPECT_TRUE(live_letters[3].held) << "an unparsable uid stays held";
}

TEST_F(AccountSwitch, FirstSignInMakesOneAccountWithTheCurrentLetters) {
    // There is no account yet, so the letters already in `live_letters` become those of the new
    // record instead of being emptied by the sign-in.
    user = "me@x.org";
    live_letters = {letter("1", "a"), letter("2", "b")};
    sign_in_account();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(active_account, 0);
    EXPECT_EQ(live_letters.size(), 2u);
    EXPECT_TRUE(accounts[0].letters.empty()) << "the active account's letters are held once, in live_letters";
    save_state();
    EXPECT_EQ(root.json()["accounts"][0]["letters"].size(), 2u) << "the file still lists them under the account";

    // The second sign-in finds the record although the case differs, and the newly set host goes
    // into it rather than being replaced by the stored one.
    user = "ME@X.ORG";
    imap_host = "new.host";
    sign_in_account();
    ASSERT_EQ(accounts.size(), 1u) << "another letter case is the same account";
    EXPECT_EQ(accounts[0].imap_host, "new.host");
}

TEST_F(AccountSwitch, SignInToAKnownOrNewMailboxKeepsEachAccountsOwnState) {
    accounts = {full_account("one.example", 50), full_account("two.example", 70)};
    active_account = 0;
    switch_account(0);
    live_letters.push_back(letter("51", "arrived since"));
    seen_uid = 51;

    // Sign in to the inactive second mailbox.
    user = "Me@Two.Example";
    imap_host = "typed.host";
    // The globals are mixed at this point: letters and `seen_uid` 51 still belong to the first
    // account, while `user` and `imap_host` are already those of the second. The sign-in must save
    // the former to record 0 without its connection fields, then load the second account's state
    // and keep the typed host.
    sign_in_account();
    EXPECT_EQ(active_account, 1);
    EXPECT_EQ(accounts[0].letters.size(), 2u) << "the old account keeps its letters";
    EXPECT_EQ(accounts[0].seen_uid, 51u);
    EXPECT_EQ(accounts[0].imap_host, "imap.one.example") << "its connection fields stay";
    EXPECT_EQ(seen_uid, 70u);
    EXPECT_EQ(live_letters[0].subject, "hello two.example");
    EXPECT_EQ(allow_list, std::vector<std::string>{"friend@two.example"});
    EXPECT_EQ(accounts[1].imap_host, "typed.host");
    EXPECT_TRUE(accounts[1].letters.empty()) << "its letters moved into live_letters";

    // A mailbox no account has starts empty.
    user = "new@three.example";
    // The letters of the second account go back into its record here, which the last check of this
    // test reads; nothing of them may show up in the new mailbox.
    sign_in_account();
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(active_account, 2);
    EXPECT_TRUE(live_letters.empty());
    EXPECT_EQ(seen_uid, 0u);
    EXPECT_FALSE(wall_set);
    EXPECT_TRUE(purged_list.empty());
    EXPECT_TRUE(allow_list.empty());
    EXPECT_TRUE(accounts[2].letters.empty());
    EXPECT_EQ(accounts[1].letters[0].subject, "hello two.example");
}

TEST_F(AccountSwitch, SyncLeavesTheRecordAloneWhileAnotherUserSignsIn) {
    accounts = {full_account("one.example", 50)};
    active_account = 0;
    switch_account(0);
    user = "someone@else.example";
    imap_host = "other";
    // `user` no longer matches the record at `active_account`, so the sync copies nothing.
    // Otherwise the host of a sign-in under way would end up in the old account.
    sync_active_account();
    EXPECT_EQ(accounts[0].imap_host, "imap.one.example");
    // The match ignores letter case, so now the same host is written to the record.
    user = "ME@one.example";
    sync_active_account();
    EXPECT_EQ(accounts[0].imap_host, "other");
}

TEST_F(AccountSwitch, SignInPasswordRules) {
    accounts = {full_account("one.example", 50)};
    // The rows in order: a typed password wins; with none typed, the same user in another case
    // keeps the current one; a changed user with an account gets the stored one; a changed user
    // without an account gets an empty one, so that "other" is not carried over to a different
    // mailbox.
    struct Case {
        const char* typed;
        const char* previous;
        const char* user_now;
        const char* pass_before;
        const char* expect;
    } cases[] = {
        {"typed", "me@one.example", "me@one.example", "old", "typed"},
        {"", "ME@one.example", "me@One.example", "kept", "kept"},
        {"", "someone@x", "me@one.example", "other", "pw-one.example"},
        {"", "someone@x", "nobody@x", "other", ""},
    };
    for (const Case& c : cases) {
        user = c.user_now;
        pass = c.pass_before;
        // `pass` is both input and result: the call reads the current password from it and leaves
        // the chosen one there.
        resolve_sign_in_password(c.typed, c.previous);
        EXPECT_EQ(pass, c.expect) << c.typed << " / " << c.user_now;
    }
}

TEST_F(AccountSwitch, LeavingWithNoSearchShownChangesNothing) {
    live_letters = {letter("1", "a")};
    // Letters are parked although no search is shown. A restore that did not look at
    // `search_list_shown` would replace "a" with "b".
    parked_letters = {letter("2", "b")};
    leave_search_list();
    EXPECT_EQ(live_letters[0].subject, "a");
    EXPECT_EQ(parked_letters.size(), 1u);
}
