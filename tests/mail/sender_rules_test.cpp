// Sender rules on the letter lists, the authenticated-sender reader, the saved move queue, and the
// move worker against Dovecot and against a mailbox that cannot be reached.
#include "mail/sender_rules.h"

#include "core/app_state.h"
#include "core/records_json.h"
#include "core/state_test_util.h"
#include "mail/sender_auth.h"
#include "own_mailbox.h"
#include "support/expired_gmail_token.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// The first piece, before the semicolon, names the server that did the checking; the results
// follow it. The dmarc result counts because its header.from is the domain in the From address.
const char* const kPass = "mx.home.test; spf=pass smtp.mailfrom=shop.test; dmarc=pass (p=none) header.from=shop.test";

// An ordinary inbox letter with a UID and a passing sender check; each test then changes the one
// thing it is about.
Letter from(const std::string& sender, const std::string& auth = kPass) {
    Letter l = init_letter();
    l.from = sender;
    l.auth = auth;
    l.uid = "7";
    l.folder = "INBOX";
    return l;
}

// Starts each test from the same state: an empty move queue, a known UIDVALIDITY of 41 for INBOX,
// and two shelves, the second with an empty name.
void set_rules(std::vector<SenderRule> rules) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    sender_rules = std::move(rules);
    shelves = {{"s1", "Shops"}, {"s2", ""}};
    server_move_queue.clear();
    folder_validity = {{"INBOX", 41}};
    user = "me@home.test";
}

}  // namespace

TEST(SenderRules, FirstMatchingRuleDecides) {
    // Both rules name the same sender, the first with a display name and capitals, so the address
    // must be reduced to its plain form before the comparison. List order then decides, and the
    // letter goes to shelf s1.
    set_rules({{"Offers <OFFERS@shop.test>", "s1", false, false}, {"offers@shop.test", "", false, true}});
    Letter l = from("offers@shop.test");
    l.held = true;
    EXPECT_TRUE(apply_rules_to_letter(l));
    EXPECT_EQ(l.shelf, "s1");
    EXPECT_FALSE(l.trashed);  // the later Trash rule is never tried
    EXPECT_FALSE(l.held);     // an authenticated sender's rule releases
    EXPECT_FALSE(apply_rules_to_letter(l));  // already filed: nothing changes, even with the Trash rule below
    EXPECT_TRUE(server_move_queue.empty());
}

TEST(SenderRules, CasesThatChangeNothingOrQueueNothing) {
    set_rules({{"gone@shop.test", "s2", false, false},
               {"skr@shop.test", "", true, true},
               {"junk@shop.test", "", false, true}});
    Letter deleted_folder = from("gone@shop.test");
    // The rule points at shelf s2, whose name is empty. Such a shelf counts as gone, so the letter
    // is not filed there and would not vanish from view.
    EXPECT_FALSE(apply_rules_to_letter(deleted_folder));

    Letter skrit = from("skr@shop.test");
    skrit.folder = "skrit";
    skrit.held = true;
    EXPECT_TRUE(apply_rules_to_letter(skrit));
    EXPECT_TRUE(skrit.trashed);
    EXPECT_FALSE(skrit.held);
    // A letter in the skrit folder is trashed in the program alone; no move is queued for the mail
    // server.
    EXPECT_TRUE(server_move_queue.empty());

    // Without a UID the server cannot be told which letter to move, so the trashing stays local.
    Letter no_uid = from("junk@shop.test");
    no_uid.uid.clear();
    EXPECT_TRUE(apply_rules_to_letter(no_uid));
    EXPECT_TRUE(server_move_queue.empty());

    // Either mark is enough by itself to exempt a letter: the first round sets outgoing, the
    // second sent_copy. A rule on the user's own address must not trash what the user sent.
    for (bool outgoing : {true, false}) {
        Letter l = from("junk@shop.test");
        l.outgoing = outgoing;
        l.sent_copy = !outgoing;
        EXPECT_FALSE(apply_rules_to_letter(l));
    }
    Letter draft = from("junk@shop.test");
    draft.folder = "draft";
    EXPECT_FALSE(apply_rules_to_letter(draft));
}

TEST(SenderRules, TrashRuleQueuesAMoveAndKeepsAnUnauthenticatedLetterHeld) {
    set_rules({{"junk@shop.test", "", false, true}});
    // a forged From: the topmost header's dmarc names another domain, a lower one is the sender's own
    Letter forged = from("junk@shop.test", "mx.home.test; dmarc=fail header.from=shop.test; x=dmarc=pass");
    // The letter starts out held, archived and on a shelf, so the checks below can tell which of
    // these marks the Trash rule clears and which it leaves.
    forged.held = true;
    forged.archived = true;
    forged.shelf = "s1";
    EXPECT_TRUE(apply_rules_to_letter(forged));
    EXPECT_TRUE(forged.trashed);
    // A letter lives in one place at a time, so trashing takes it out of the archive and off its
    // shelf.
    EXPECT_FALSE(forged.archived);
    EXPECT_EQ(forged.shelf, "");
    // Trashing needs no proof of the sender, but release does: dmarc says fail, and the pass
    // further on belongs to a method called x. Otherwise anyone writing this From address could
    // have a letter released.
    EXPECT_TRUE(forged.held);
    ASSERT_EQ(server_move_queue.size(), 1u);
    EXPECT_EQ(server_move_queue[0].uid, "7");
    EXPECT_EQ(server_move_queue[0].folder, "INBOX");
    // The UID means something only together with the folder's UIDVALIDITY, so the 41 known at the
    // time of queueing travels with the move.
    EXPECT_EQ(server_move_queue[0].uid_validity, 41u);
    EXPECT_EQ(server_move_queue[0].user, "me@home.test");
}

TEST(SenderRules, ActOnArrivalsOnly) {
    set_rules({{"junk@shop.test", "", false, true}});
    Letter restored = from("junk@shop.test");
    restored.message_id = "<old@shop.test>";  // trashed by the rule once, restored by the user
    Letter arrived = from("junk@shop.test");
    arrived.message_id = "<new@shop.test>";
    arrived.uid = "8";
    // The keys are taken before the new letter joins the list; whatever is not among them later
    // counts as an arrival.
    std::vector<std::string> known = letter_arrival_keys({restored});
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        live_letters = {restored, arrived};
    }
    // One letter changed. The restored one matches the same rule but was known before, so the
    // user's decision to bring it back stands.
    EXPECT_EQ(apply_rules_to_arrivals(known), 1);
    EXPECT_FALSE(live_letters[0].trashed);
    EXPECT_TRUE(live_letters[1].trashed);
    // Again one: the restored letter is trashed now, while the arrived one already was and does
    // not count as changed.
    EXPECT_EQ(apply_rules(), 1);  // a changed rule set acts on every letter
}

TEST(SenderAuth, MethodResultsNotSubstrings) {
    // The header has to be read as a list of methods. Searching the text for dmarc=pass would also
    // find it inside a comment in brackets or a quoted reason, and would accept a pass given to
    // another domain.
    struct Case {
        const char* header;
        const char* from;
        bool pass;
    } cases[] = {
        {kPass, "Shop <offers@shop.test>", true},
        {"mx.home.test; DMARC=PASS header.from=SHOP.test", "offers@shop.test", true},
        {"mx.home.test; dmarc=pass header.from=other.test", "offers@shop.test", false},
        {"mx.home.test; dmarc=pass", "offers@shop.test", false},
        {"mx.home.test; dmarc=fail (dmarc=pass header.from=shop.test) header.from=shop.test", "offers@shop.test", false},
        {"mx.home.test; spf=pass reason=\"dmarc=pass header.from=shop.test\"", "offers@shop.test", false},
        {"dmarc=pass header.from=shop.test", "offers@shop.test", false},  // that is the server id
        {"", "offers@shop.test", false},
        {kPass, "no address", false},
        // a quoted piece joins the word it stands in, so the method is still read
        {"mx.home.test; \"dm\"arc=pass header.from=shop.test", "offers@shop.test", true},
        {"mx.home.test; dm(note)arc=pass header.from=shop.test", "offers@shop.test", false},
        {"mx.home.test; spf=pass smtp.mailfrom=shop.test", "offers@shop.test", false},
    };
    // The header is printed on failure, because the cases share this one line.
    for (const Case& c : cases) EXPECT_EQ(dmarc_passes_for(c.header, c.from), c.pass) << c.header;
}

TEST(ServerMoves, QueueRoundTripsAndOldFilesLoad) {
    std::vector<ServerMove> moves{{"5", "INBOX", 9, "me@home.test"}, {"6", "Work", 0, ""}};
    std::vector<ServerMove> back;
    // Written to JSON and read back at once, so both directions have to agree on the key names.
    read_server_moves(server_moves_to_json(moves), back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].uid, "5");
    EXPECT_EQ(back[0].uid_validity, 9u);
    EXPECT_EQ(back[0].user, "me@home.test");
    EXPECT_EQ(back[1].folder, "Work");
    read_server_moves(nlohmann::json(), back);  // a file written before the key existed
    // back still held two moves from the round before: reading replaces the list and does not add
    // to it.
    EXPECT_TRUE(back.empty());
    // An entry without a UID and one that is not an object are skipped without giving up the rest.
    // The third has no folder and is still kept.
    read_server_moves(nlohmann::json::parse(R"([{"folder":"INBOX"},7,{"uid":"3"}])"), back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].uid, "3");
}

TEST(ServerMoves, AMoveLeavesTheQueueOnlyOnceTheServerDidIt) {
    QM_REQUIRE_PEERS();
    FreshStateRoot state;
    OwnMailbox box({"Trash"});
    box.append("INBOX", "From: a@shop.test\r\nSubject: x\r\nMessage-ID: <x@shop.test>\r\n\r\nx\r\n");
    const uint64_t uid = box.uids("INBOX").front();
    const ServerMove move{std::to_string(uid), "INBOX", box.validity("INBOX"), box.settings.user};
    // A move queued for another account. The worker signs in to one mailbox, so this entry must
    // still be there at the end.
    const ServerMove other{"77", "INBOX", 5, "someone@else.test"};
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        server_move_queue = {move, other};
        // the queue is handed out as copies: until the worker is done, a crash or close keeps it saved
        EXPECT_EQ(server_moves_of(box.settings.user).size(), 1u);
        // Asking for one user's moves gives one of the two and leaves both in the queue.
        EXPECT_EQ(server_move_queue.size(), 2u);
    }
    // a login the mailbox refuses, and a mailbox that cannot be reached, keep the move
    MailSettings refused = box.settings;
    refused.pass = "wrong";
    MailSettings unreachable = box.settings;
    unreachable.imap_host = "127.0.0.1";
    // Port 1 on this machine has no mail server, so the connection itself fails, unlike the
    // refused password before it.
    unreachable.imap_port = 1;
    for (const MailSettings& s : {refused, unreachable}) {
        // The worker runs on this thread, so the queue can be checked as soon as it returns. The
        // lock is taken afterwards and ends with each round, before the next run begins.
        server_move_worker(new ServerMoveJob{s, {move}, {}});
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        ASSERT_EQ(server_move_queue.size(), 2u) << s.pass << s.imap_port;
        EXPECT_EQ(server_move_queue[0].uid, move.uid);
        // uids selects the folder anew on the test's own connection, so this is the server's view
        // and not the worker's.
        EXPECT_EQ(box.uids("Trash").size(), 0u);
    }
    server_move_worker(new ServerMoveJob{box.settings, {move}, {}});
    EXPECT_EQ(box.uids("Trash").size(), 1u);
    // The letter is in Trash, and its original in INBOX carries the \Deleted flag but has not been
    // expunged.
    EXPECT_EQ(box.uids("INBOX", "DELETED").size(), 1u);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    // The finished move is gone from the queue; the other account's move was not touched.
    ASSERT_EQ(server_move_queue.size(), 1u);
    EXPECT_EQ(server_move_queue[0].user, "someone@else.test");
    server_move_queue.clear();
}

TEST(ServerMoves, ARunOutGmailTokenIsRefreshedAndKeptBeforeTheMoves) {
    QM_REQUIRE_PEERS();
    FreshStateRoot state;
    OwnMailbox box({"Trash"});
    box.append("INBOX", "From: a@shop.test\r\nSubject: x\r\nMessage-ID: <g@shop.test>\r\n\r\nx\r\n");
    // The UID and the UIDVALIDITY both come from the server just before use, so the pair fits the
    // folder's present numbering.
    const ServerMove move{std::to_string(box.uids("INBOX").front()), "INBOX", box.validity("INBOX"), box.settings.user};
    ExpiredGmailToken gmail(box.settings.user);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        server_move_queue = {move};
    }
    // The settings and the sign-in data both come from the helper, built on the real mailbox's
    // host and port.
    server_move_worker(new ServerMoveJob{gmail.settings(box.settings), {move}, gmail.sign_in()});
    // The letter was moved in this same run, so the worker signed in with the new token at once
    // and did not leave the move for a later try.
    EXPECT_EQ(box.uids("Trash").size(), 1u);
    // Checked before this thread takes the lock below. The new token has to be stored, or the next
    // worker would start from the old one again.
    gmail.expect_refreshed_and_stored();
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    EXPECT_TRUE(server_move_queue.empty());
}
