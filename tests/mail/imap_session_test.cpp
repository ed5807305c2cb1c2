/*
 * Takes an IMAP session from sign-in through commands to close, and checks the helpers that frame
 * replies, quote names, read SEARCH results and build the address. A session needs a successful
 * imap_open first; each imap_command then returns an empty text or an error and records the kind
 * of result in last_outcome. A refusal leaves the session usable, while a timeout, an oversized
 * reply or a closed connection clears its handle. The stall limit and reply cap are shared by all
 * sessions, so a test that lowers one must put it back before later tests run.
 */
#include "mail/imap_session.h"

#include "imap_peers.h"
#include "mail/mail_test_hooks.h"

#include <gtest/gtest.h>

namespace {

TEST(ImapSession, SignsInWithEachLoginAndTlsMode) {
    QM_REQUIRE_PEERS();
    MailSettings implicit = dovecot();
    MailSettings starttls = dovecot();
    starttls.imap_port = test_peers().imap_port;  // TLS on another port: STARTTLS required
    MailSettings oauth = dovecot();
    oauth.pass.clear();
    oauth.access_token = "good-token-alice";
    MailSettings wrong_pass = dovecot("alice", "wrong");
    // Copied from the working token login, so the token is the single difference and a failure can
    // be put down to it.
    MailSettings bad_token = oauth;
    bad_token.access_token = "bad-token";
    MailSettings plain = starttls;  // TLS off: a plain connection (the test server allows it on loopback)
    plain.tls = false;
    struct Case {
        const char* name;
        MailSettings settings;
        bool ok;
    } cases[] = {{"implicit TLS", implicit, true},   {"STARTTLS", starttls, true}, {"XOAUTH2", oauth, true},
                 {"wrong password", wrong_pass, false}, {"bad token", bad_token, false}, {"plain", plain, true}};
    for (const auto& c : cases) {
        ImapSession session;
        std::string error = imap_open(c.settings, session);
        // The wording of a failed sign-in is left open; what counts is that there is a text and,
        // below, no handle.
        EXPECT_EQ(error.empty(), c.ok) << c.name << ": " << error;
        EXPECT_EQ(session.handle != nullptr, c.ok) << c.name;
        // A failed open leaves no session that could take a command.
        if (!c.ok) continue;
        std::string reply;
        EXPECT_EQ(imap_command(session, "SELECT \"INBOX\"", reply), "") << c.name;
        // Seeing the letters shows that the connection still works after sign-in, whichever login
        // and TLS mode was used.
        EXPECT_NE(reply.find("3 EXISTS"), std::string::npos) << c.name;
    }
}

TEST(ImapSession, TagsCountUpPerSessionAndSurplusBytesWait) {
    QM_REQUIRE_PEERS();
    // The second round must start at pn1 again, which it would not if the counter were shared
    // between sessions.
    for (int round = 0; round < 2; ++round) {
        ImapSession session;
        ASSERT_EQ(imap_open(dovecot(), session), "");
        std::string reply;
        ASSERT_EQ(imap_command(session, "NOOP", reply), "");
        // Untagged lines may come before the tagged one, so the tag is accepted at the start of
        // the reply or after a line feed, but not in mid-line.
        EXPECT_EQ(reply.rfind("pn1 OK", 0) == 0 || reply.find("\npn1 OK") != std::string::npos, true) << reply;
        ASSERT_EQ(imap_command(session, "NOOP", reply), "");
        EXPECT_NE(reply.find("pn2 OK"), std::string::npos) << reply;
        // Bytes read past the tagged line are kept here for the next command; after a plain NOOP
        // none are left.
        EXPECT_TRUE(session.buffer.empty());
        close_imap_session(session);
        close_imap_session(session);  // a second close does nothing
        EXPECT_EQ(session.handle, nullptr);
    }
}

// The end offset lies just past the LF of the tagged line. In the first row that is 12 bytes for
// the EXISTS line plus 13 for the tagged line, 25, and "rest" stays outside. In the second, a
// 24-byte line, a 13-byte literal and ")" with its line end make 40, so the real tag ends at 53;
// the fake one is skipped by count.
TEST(ImapSession, FindsTheTaggedLineByTheGrammar) {
    struct Case {
        const char* name;
        std::string buffer;
        bool found;
        size_t end;
    } cases[] = {
        {"plain", "* 1 EXISTS\r\npn3 OK done\r\nrest", true, 25},
        {"tag inside a literal", "* 1 FETCH (BODY[] {13}\r\npn3 OK fake\r\n)\r\npn3 OK real\r\n", true, 53},
        {"tag without its LF yet", "* 1 EXISTS\r\npn3 OK do", false, 0},
        {"literal not complete", "* 1 FETCH (BODY[] {50}\r\npn3 OK fake\r\n", false, 0},
        {"empty braces count as length 0", "* X {}\r\npn3 NO x\r\n", true, 18},
        {"braces without digits are text", "* X {a1}\r\npn3 OK\r\n", true, 18},
        {"other tag", "pn30 OK\r\npn3 BAD\r\n", true, 18},
        {"not at a line start", "* x pn3 OK\r\n", false, 0},
        {"non-synchronising literal", "* X {5+}\r\npn3 O\r\npn3 OK\r\n", true, 25},
    };
    for (const auto& c : cases) {
        size_t end = 0;
        EXPECT_EQ(find_tagged_reply(c.buffer, "pn3", end), c.found) << c.name;
        // The offset has a meaning only when a tagged line was found.
        if (c.found) {
            EXPECT_EQ(end, c.end) << c.name;
        }
    }
}

// The first word after the tag decides the result. On a refusal the error is the tagged line
// itself, line end included.
TEST(ImapSession, ResultComesFromTheStatusWordAfterTheTag) {
    QM_REQUIRE_PEERS();
    {
        ImapSession session;
        ASSERT_EQ(imap_open(scripted_imap("nook"), session), "");
        std::string reply;
        // " OK" later in a NO line must not pass for success
        EXPECT_EQ(imap_command(session, "NOOP", reply), "pn1 NO [CANNOT] this is not OK\r\n");
        EXPECT_EQ(reply, "pn1 NO [CANNOT] this is not OK\r\n");
    }
    {
        ImapSession session;
        ASSERT_EQ(imap_open(scripted_imap("longno"), session), "");
        std::string reply;
        std::string error = imap_command(session, "NOOP", reply);
        // A long refusal is cut to 180 bytes from its end, so the tag, the status word and the
        // start of the reason survive.
        EXPECT_EQ(error.size(), 180u);
        EXPECT_EQ(error.rfind("pn1 NO yyy", 0), 0u);
    }
}

TEST(ImapSession, HostileServersEndTheSessionWithANamedOutcome) {
    QM_REQUIRE_PEERS();
    // Small limits make each case reach its bound quickly: 1.5 seconds without progress, or 4 MiB
    // of reply.
    imap_stall_limit_ms = 1500;
    imap_reply_cap = size_t(4) << 20;
    struct Case {
        const char* scenario;
        std::string sentence;
        ImapOutcome outcome;
    } cases[] = {{"endless", kLettersUnreadable, ImapOutcome::too_large},
                 {"silent", "The mailbox took too long.", ImapOutcome::timed_out},
                 {"cut", "The mailbox closed the connection.", ImapOutcome::closed},
                 {"garbage", "The mailbox closed the connection.", ImapOutcome::closed}};
    for (const auto& c : cases) {
        MailSettings s = scripted_imap(c.scenario);
        ImapSession session;
        ASSERT_EQ(imap_open(s, session), "") << c.scenario;
        std::string reply;
        EXPECT_EQ(imap_command(session, "UID FETCH 1 (UID)", reply), c.sentence) << c.scenario;
        // Whatever arrived before the failure is thrown away, so a caller cannot take half a reply
        // for a whole one.
        EXPECT_TRUE(reply.empty()) << c.scenario;
        EXPECT_EQ(session.last_outcome, c.outcome) << c.scenario;
        EXPECT_TRUE(imap_outcome_ends_session(session.last_outcome)) << c.scenario;
        // the session is not used again: the next command gets the same sentence without a byte sent
        EXPECT_EQ(session.handle, nullptr) << c.scenario;
        EXPECT_EQ(imap_command(session, "NOOP", reply), c.sentence) << c.scenario;
        EXPECT_EQ(session.last_outcome, c.outcome) << c.scenario;
        // Closing is allowed although the failed command has already cleared the handle.
        close_imap_session(session);
        EXPECT_EQ(count_starting(scripted_log(s), "NOOP"), 0) << c.scenario;
    }
    // Back to 40 seconds and 64 MiB, which the sessions below and the later tests rely on.
    imap_stall_limit_ms = 40000;
    imap_reply_cap = size_t(64) << 20;
    // a refusal is no end: the session goes on
    ImapSession session;
    ASSERT_EQ(imap_open(scripted_imap("nook"), session), "");
    std::string reply;
    EXPECT_NE(imap_command(session, "NOOP", reply), "");
    EXPECT_EQ(session.last_outcome, ImapOutcome::refused);
    EXPECT_FALSE(imap_outcome_ends_session(session.last_outcome));
    EXPECT_NE(session.handle, nullptr);
    // and the next session works as before
    ImapSession fresh;
    ASSERT_EQ(imap_open(dovecot(), fresh), "");
    EXPECT_EQ(imap_command(fresh, "NOOP", reply), "");
    EXPECT_EQ(fresh.last_outcome, ImapOutcome::ok);
}

// The whole reply takes twice the limit of 1.5 seconds, so this fails if the time is counted from
// the start of the command instead of from the last progress.
TEST(ImapSession, AReplyThatKeepsMovingOutlastsTheStallLimit) {
    QM_REQUIRE_PEERS();
    // the reply takes about 3 s, a byte every few tens of milliseconds; only a stall ends a command
    imap_stall_limit_ms = 1500;
    ImapSession session;
    ASSERT_EQ(imap_open(scripted_imap("trickle"), session), "");
    std::string reply;
    EXPECT_EQ(imap_command(session, "UID FETCH 1 (UID)", reply), "");
    EXPECT_EQ(session.last_outcome, ImapOutcome::ok);
    EXPECT_NE(reply.find("* 1 FETCH (UID 1 FLAGS ())"), std::string::npos);
    imap_stall_limit_ms = 40000;
}

TEST(ImapSession, CommandsThatCouldChangeTheRequestAreNotSent) {
    QM_REQUIRE_PEERS();
    MailSettings s = scripted_imap("plain");
    ImapSession session;
    ASSERT_EQ(imap_open(s, session), "");
    std::string reply;
    // A line break may stand only after a literal's count, and the count must match the bytes that
    // follow: {5} with two bytes is refused. Empty braces are refused too, although a reply may
    // contain them as length 0. The explicit length 5 keeps the NUL in the string, which would
    // otherwise end at "NO".
    const std::string refused[] = {"NOOP\r\nA1 DELETE INBOX", "NOOP\n", std::string("NO\0OP", 5), "X {}\r\nab",
                                   "X {a}\r\nab", "X {5}\r\nab", "X \r\n", "X }\r\nab"};
    for (const auto& command : refused) {
        EXPECT_EQ(imap_command(session, command, reply), kCommandNotSendable) << command;
        EXPECT_EQ(session.last_outcome, ImapOutcome::bad_input);
    }
    // A refused command uses up no tag, so the numbering the server sees has no gap.
    EXPECT_EQ(session.tag_counter, 0);
    // a literal's own bytes may hold anything
    EXPECT_EQ(imap_command(session, std::string("SELECT {5}\r\na\r\nb\0", 17), reply), "");
    EXPECT_EQ(imap_command(session, "NOOP", reply), "");
    close_imap_session(session);
    // Read as raw bytes, since the literal holds a line feed of its own and a NUL that a split
    // into lines would blur.
    std::ifstream in(scripted_log_path(s.user), std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log, std::string("SELECT {5}\r\na\r\nb\0\nNOOP\n", 23));
}

TEST(ImapSession, SendsLiteralsAfterTheGoAhead) {
    QM_REQUIRE_PEERS();
    MailSettings s = scripted_imap("plain");
    ImapSession session;
    ASSERT_EQ(imap_open(s, session), "");
    std::string reply;
    // The line break and the 8-bit letter both rule out a quoted string, so quote_mailbox returns
    // a literal of 12 bytes.
    std::string name = "odd\r\nname \xC3\xA9";
    ASSERT_EQ(imap_command(session, "SELECT " + quote_mailbox(name), reply), "");
    // A second command shows that both sides agree on where the literal ended; with a wrong count
    // the server would take part of this one as data.
    ASSERT_EQ(imap_command(session, "NOOP", reply), "");
    close_imap_session(session);
    std::ifstream in(test_peers().dir + "/imap-log/" + s.user + ".log", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log, "SELECT {" + std::to_string(name.size()) + "}\r\n" + name + "\nNOOP\n");
}

// A quoted string escapes quotes and backslashes but cannot hold line breaks or 8-bit bytes, so
// those names go as literals. The name is kept whole, unlike a search term, which loses its line
// breaks: "x", CRLF and 15 more bytes give {18}.
TEST(ImapSession, QuotesOrSendsLiterals) {
    struct Case {
        std::string in, out;
    } cases[] = {{"INBOX", "\"INBOX\""},
                 {"Sent \"Old\"", "\"Sent \\\"Old\\\"\""},
                 {"a\\b", "\"a\\\\b\""},
                 {"", "\"\""},
                 {"x\r\nA1 DELETE INBOX", "{18}\r\nx\r\nA1 DELETE INBOX"},
                 {"caf\xC3\xA9", "{5}\r\ncaf\xC3\xA9"}};
    for (const auto& c : cases) EXPECT_EQ(quote_mailbox(c.in), c.out) << c.in;
}

// Hits come back sorted, without duplicates and without 0, gathered from all "* SEARCH" lines: 5 3
// 5 0 12 becomes 3, 5, 12. A number too large for 64 bits is skipped and reading goes on. The
// count in braces is not a hit, nor is a number on the tagged line.
TEST(ImapSession, ReadsSearchReplies) {
    struct Case {
        std::string reply;
        std::vector<uint64_t> uids;
    } cases[] = {
        {"* SEARCH 5 3 5 0 12\r\npn4 OK done\r\n", {3, 5, 12}},
        {"* SEARCH 7\r\n* SEARCH 2 {3}\r\n9\r\npn1 OK 88\r\n", {2, 7, 9}},
        {"* SEARCH\r\npn1 OK\r\n", {}},
        {"pn1 OK no search\r\n", {}},
        {"x SEARCH 4\r\n", {}},
        {"* SEARCH 99999999999999999999999 4\r\n", {4}},
        {"* OK\r\n* SEARCH 1 2\r\n", {1, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_search_reply(c.reply), c.uids) << c.reply;

    // one reply yields a bounded number of hits, the highest ones
    std::string flood = "* SEARCH";
    // Sends one and a half times the limit. With a limit of 1000, 1 to 1500 would be sent and 501
    // to 1500 kept; UIDs grow as letters arrive, so the newest survive.
    for (uint64_t n = 1; n <= kMaxSearchHits + kMaxSearchHits / 2; ++n) {
        flood += ' ';
        flood += std::to_string(n);
    }
    std::vector<uint64_t> hits = parse_search_reply(flood + "\r\npn1 OK\r\n");
    ASSERT_EQ(hits.size(), kMaxSearchHits);
    EXPECT_EQ(hits.front(), kMaxSearchHits / 2 + 1);
    EXPECT_EQ(hits.back(), kMaxSearchHits + kMaxSearchHits / 2);
}

TEST(ImapSession, InboxAddressAndOneShotRequest) {
    MailSettings s;
    s.imap_host = "mail.example.test";
    struct Case {
        int port;
        bool tls;
        const char* url;
    } cases[] = {{993, true, "imaps://mail.example.test:993/INBOX"},
                 {143, true, "imap://mail.example.test:143/INBOX"},
                 {993, false, "imap://mail.example.test:993/INBOX"}};
    for (const auto& c : cases) {
        s.imap_port = c.port;
        s.tls = c.tls;
        EXPECT_EQ(imap_inbox_url(s), c.url);
    }
    std::string reply;
    MailSettings empty;
    // Missing settings are reported before any connection is tried, the mailbox first and then the
    // password.
    EXPECT_EQ(imap_request(empty, "STATUS INBOX (MESSAGES)", reply), "Add the mailbox first.");
    MailSettings no_pass = s;
    no_pass.user = "a@b";
    EXPECT_EQ(imap_request(no_pass, "STATUS INBOX (MESSAGES)", reply), "Add the mailbox password, or use Gmail login.");
    // A plain return instead of a skip, because the checks above have already run and need no
    // server.
    if (!test_peers().available) return;
    EXPECT_EQ(imap_request(dovecot(), "STATUS INBOX (MESSAGES)", reply), "");
    EXPECT_NE(reply.find("MESSAGES 3"), std::string::npos) << reply;
    EXPECT_NE(imap_request(dovecot("alice", "wrong"), "STATUS INBOX (MESSAGES)", reply), "");
}

}  // namespace

TEST(ImapRequest, AReplyPastTheCapEndsTheRequest) {
    QM_REQUIRE_PEERS();
    // One-shot requests obey the same cap as sessions; the old value is kept so that it can be put
    // back whatever it was.
    const size_t saved = imap_reply_cap;
    imap_reply_cap = 10;  // less than the untagged STATUS line
    std::string reply;
    EXPECT_EQ(imap_request(dovecot(), "STATUS INBOX (MESSAGES)", reply), kLettersUnreadable);
    imap_reply_cap = saved;
}
