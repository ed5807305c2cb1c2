/*
 * Follows a FETCH reply from raw bytes to a list of message summaries. The reply is split into
 * responses with literal bytes held apart from protocol text, so that flags and UIDs come from the
 * text and header fields from the literal. The fetch functions build on this over an open session:
 * they ask for at most twenty letters per command and return the list sorted by UID. The first
 * tests write replies by hand, and the later ones use scripted servers and Dovecot.
 */
#include "mail/imap_summaries.h"

#include "imap_peers.h"

#include <gtest/gtest.h>

namespace {

// Builds one FETCH response with the header as a literal. The count is taken from the header
// itself, so it stays right even when a test puts line breaks or fake responses inside. The field
// list in the brackets is fixed and need not match the fields given.
std::string fetch_item(int seq, const std::string& uid_flags, const std::string& header) {
    return "* " + std::to_string(seq) + " FETCH (" + uid_flags + " BODY[HEADER.FIELDS (FROM SUBJECT)] {" +
           std::to_string(header.size()) + "}\r\n" + header + ")\r\n";
}

TEST(ImapSummaries, ReadsFlagsUidsAndHeaderFields) {
    std::string reply =
        fetch_item(1, "UID 10 FLAGS (\\Seen \\Flagged)",
                   "From: Bob <bob@example.test>\r\nSubject: hello\r\n  world\r\nMessage-ID: <a@b>\r\n"
                   "X-Pennart: txid=ab12\r\nX-Quillet-Date: 2025-01-02\r\n\r\n") +
        fetch_item(2, "UID 9 FLAGS (\\Flagged)", "Subject: second\r\n\r\n") +
        "* 3 FETCH (UID 11)\r\n" +
        fetch_item(4, "FLAGS (\\Seen)", "Subject: no uid\r\n\r\n") +  // dropped: no UID
        "* 5 EXISTS\r\n" +
        "pn1 OK done\r\n";
    std::vector<MessageSummary> list;
    // Four FETCH responses give three summaries, still in the order of the reply. The EXISTS line
    // and the tagged line add none.
    parse_fetch_reply(reply, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].uid, "10");
    EXPECT_FALSE(list[0].unread);
    EXPECT_EQ(list[0].from, "Bob <bob@example.test>");
    // A folded header line is joined again: the line break and its two leading blanks become one
    // space.
    EXPECT_EQ(list[0].subject, "hello world");
    EXPECT_EQ(list[0].message_id, "<a@b>");
    EXPECT_EQ(list[0].payment_header, "txid=ab12");
    EXPECT_EQ(list[0].cal_date, "2025-01-02");
    EXPECT_EQ(list[1].uid, "9");
    // Only \Seen makes a letter read; \Flagged has no say in it.
    EXPECT_TRUE(list[1].unread);
    EXPECT_EQ(list[2].uid, "11");  // no FLAGS: unread, no header block: empty fields
    EXPECT_TRUE(list[2].unread);
    EXPECT_EQ(list[2].subject, "");
    sort_summaries_by_uid(list);
    EXPECT_EQ(list[0].uid, "9");  // numeric order: 9 before 10
    EXPECT_EQ(list[2].uid, "11");
}

TEST(ImapSummaries, HeaderTextCanNeitherStartNorCutAResponse) {
    // a sender writes lines that look like responses into the header block
    std::string header =
        "Subject: trick\r\n* 7 FETCH (UID 77 FLAGS (\\Seen))\r\nFrom: x@y\r\nX-Note: UID 555 FLAGS (\\Seen)\r\n\r\n";
    std::string reply = fetch_item(1, "UID 5 FLAGS ()", header) + fetch_item(2, "UID 6 FLAGS ()", "Subject: b\r\n\r\n") +
                        "pn1 OK done\r\n";
    std::vector<MessageSummary> list;
    parse_fetch_reply(reply, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uid, "5");
    EXPECT_TRUE(list[0].unread);  // "\Seen" inside the header is no flag
    EXPECT_EQ(list[0].subject, "trick");
    // This field stands after the fake response, so reading it shows that the fake did not end the
    // header block.
    EXPECT_EQ(list[0].from, "x@y");
    EXPECT_EQ(list[1].uid, "6");

    // an unsolicited flag update for a listed letter adds no second copy of it
    list.clear();
    // The update comes first, so keeping simply the first response for a UID would lose the
    // subject.
    parse_fetch_reply("* 1 FETCH (UID 5 FLAGS (\\Seen))\r\n" + fetch_item(1, "UID 5 FLAGS ()", "Subject: a\r\n\r\n"), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].subject, "a");

    // a literal cut short yields nothing after it
    list.clear();
    // The literal promises 500 bytes but 12 follow. What stood before it, the UID, is still used.
    parse_fetch_reply("* 1 FETCH (UID 3 BODY[HEADER.FIELDS (SUBJECT)] {500}\r\nSubject: x\r\n", list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].uid, "3");
    EXPECT_EQ(list[0].subject, "");
}

TEST(ImapSummaries, SplitKeepsLiteralsApartAndStopsAtOneCutShort) {
    // The text keeps the {5} marker and goes on with what follows the literal, so each marker can
    // be matched to its entry in literals by position. The count of 5 covers "ab", the line feed
    // and "cd".
    auto r = split_imap_responses("* 1 FETCH (BODY[] {5}\r\nab\ncd)\r\n* 2 EXISTS\r\nt OK done\r\n");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].text, "* 1 FETCH (BODY[] {5}\r\n)\r\n");
    ASSERT_EQ(r[0].literals.size(), 1u);
    EXPECT_EQ(r[0].literals[0], "ab\ncd") << "a line break inside a literal starts no response";
    EXPECT_EQ(r[1].text, "* 2 EXISTS\r\n");
    EXPECT_TRUE(r[1].literals.empty());
    EXPECT_EQ(r[2].text, "t OK done\r\n");

    r = split_imap_responses("* 1 FETCH (BODY[] {50}\r\nshort\r\n* 2 EXISTS\r\n");
    // The EXISTS line lies within the 50 promised bytes and may be data, so it is not reported as
    // a response.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "* 1 FETCH (BODY[] {50}\r\n");
    EXPECT_TRUE(r[0].literals.empty());
    EXPECT_TRUE(split_imap_responses("").empty());
}

TEST(ImapSummaries, FloodsOfResponsesAreReadOnceAndKeptToWhatWasAsked) {
    // 80,000 flag-only responses around the two letters asked for
    std::string reply;
    // A response takes at most 36 bytes here, about 2.9 million in all, so 3 MiB avoids regrowing
    // the string while it is built.
    reply.reserve(3 << 20);
    for (int i = 1; i <= 80000; ++i) reply += "* " + std::to_string(i) + " FETCH (UID " + std::to_string(i) + " FLAGS ())\r\n";
    reply += fetch_item(80001, "UID 7 FLAGS (\\Seen)", "Subject: seven\r\n\r\n");
    reply += "pn1 OK done\r\n";
    std::vector<MessageSummary> list;
    // True means that the numbers are UIDs. UID 7 occurs twice, as response 7 with flags alone and
    // as response 80001 with a header; UID 12 has flags alone and is still listed.
    parse_fetch_reply_for(reply, {7, 12}, true, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uid, "7");
    EXPECT_EQ(list[0].subject, "seven");  // the response with the header block wins
    EXPECT_FALSE(list[0].unread);
    EXPECT_EQ(list[1].uid, "12");
    // by sequence number, the response's own number decides
    list.clear();
    // False means sequence numbers, so 80001 picks the one response that starts with it, and its
    // UID is 7.
    parse_fetch_reply_for(reply, {80001}, false, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].uid, "7");
    // with nothing named, the count is still bounded
    list.clear();
    parse_fetch_reply(reply, list);
    // The flood offers 80,000 different UIDs, so an exact match shows that the list stopped at the
    // limit.
    EXPECT_EQ(list.size(), kMaxSummariesPerReply);
}

TEST(ImapSummaries, LiteralHoldingTheNextTagIsSteppedOver) {
    QM_REQUIRE_PEERS();
    ImapSession session;
    ASSERT_EQ(imap_open(scripted_imap("littag"), session), "");
    std::string reply;
    ASSERT_EQ(imap_command(session, std::string("UID FETCH 41,42 ") + kSummaryItems, reply), "");
    std::vector<MessageSummary> list;
    parse_fetch_reply(reply, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uid, "41");
    EXPECT_EQ(list[0].subject, "trap");
    EXPECT_TRUE(list[0].unread);
    EXPECT_EQ(list[1].uid, "42");
    EXPECT_FALSE(list[1].unread);
    // the fake "pn2 OK" inside the literal belonged to the first reply, never to the next command
    ASSERT_EQ(imap_command(session, "NOOP", reply), "");
    // Compared whole, because leftover bytes of the first reply would show up in front of this
    // line.
    EXPECT_EQ(reply, "pn2 OK done\r\n");
}

TEST(ImapSummaries, FetchesInChunksOfTwenty) {
    QM_REQUIRE_PEERS();
    MailSettings s = scripted_imap("plain");
    ImapSession session;
    ASSERT_EQ(imap_open(s, session), "");
    std::string reply;
    ASSERT_EQ(imap_command(session, "SELECT \"INBOX\"", reply), "");
    std::vector<uint64_t> uids;
    // Newest first, as a caller may list them. The requests keep this order, while the result is
    // sorted by UID and so starts at 1.
    for (uint64_t u = 45; u >= 1; --u) uids.push_back(u);
    std::vector<MessageSummary> list;
    ASSERT_EQ(fetch_summaries_by_uid(session, uids, list), "");
    ASSERT_EQ(list.size(), 45u);
    EXPECT_EQ(list.front().uid, "1");
    EXPECT_EQ(list.back().uid, "45");
    std::vector<MessageSummary> range;
    // Both ends belong to the range: 7 to 50 is 44 letters, asked for as 20, 20 and 4.
    ASSERT_EQ(fetch_summaries_by_range(session, 7, 50, range), "");
    EXPECT_EQ(range.size(), 44u);
    // Numbers without a gap are sent as a range, 3:6; with 4 missing, the next call has to list
    // them as 3,5,6.
    ASSERT_EQ(fetch_summaries(session, {3, 4, 5, 6}, false, range), "");
    ASSERT_EQ(fetch_summaries(session, {3, 5, 6}, false, range), "");
    // Sequence numbers start at 1, and a range from 6 to 5 is empty. Both calls succeed without
    // sending anything, which is why the expected list ends with 3,5,6.
    ASSERT_EQ(fetch_summaries_by_range(session, 0, 5, range), "");
    ASSERT_EQ(fetch_summaries_by_range(session, 6, 5, range), "");
    close_imap_session(session);

    std::vector<std::string> fetches;
    // Each line is cut before the item list, so the comparison covers the kind of FETCH and its
    // numbers alone.
    for (const auto& l : scripted_log(s))
        if (l.find("FETCH ") != std::string::npos) fetches.push_back(l.substr(0, l.find(" (UID FLAGS")));
    std::vector<std::string> expected = {
        "UID FETCH 45,44,43,42,41,40,39,38,37,36,35,34,33,32,31,30,29,28,27,26",
        "UID FETCH 25,24,23,22,21,20,19,18,17,16,15,14,13,12,11,10,9,8,7,6",
        "UID FETCH 5,4,3,2,1",
        "FETCH 7:26",
        "FETCH 27:46",
        "FETCH 47:50",
        "FETCH 3:6",
        "FETCH 3,5,6"};
    EXPECT_EQ(fetches, expected);
}

TEST(ImapSummaries, RepliesWithoutUidsCannotBeRead) {
    QM_REQUIRE_PEERS();
    ImapSession session;
    ASSERT_EQ(imap_open(scripted_imap("nook"), session), "");
    std::vector<MessageSummary> list;
    // The server's refusal is passed on unchanged.
    EXPECT_EQ(fetch_summaries_by_uid(session, {1, 2}, list), "pn1 NO [CANNOT] this is not OK\r\n");
    ImapSession dove;
    ASSERT_EQ(imap_open(dovecot(), dove), "");
    std::string reply;
    ASSERT_EQ(imap_command(dove, "SELECT \"INBOX\"", reply), "");
    // A server answers OK for UIDs it does not have and lists nothing. Letters were asked for and
    // none came, so this is an error, whereas asking for none, as below, is a success.
    EXPECT_EQ(fetch_summaries_by_uid(dove, {900, 901}, list), kLettersUnreadable);
    EXPECT_EQ(fetch_summaries_by_uid(dove, {}, list), "");
}

TEST(ImapSummaries, ReadsRealLettersFromDovecot) {
    QM_REQUIRE_PEERS();
    ImapSession session;
    ASSERT_EQ(imap_open(dovecot("qm-pager", "qm-secret"), session), "");
    std::string reply;
    ASSERT_EQ(imap_command(session, "SELECT \"INBOX\"", reply), "");
    std::vector<MessageSummary> list;
    // Asked for out of order; the indexes below follow the UIDs 1, 2, 33, 35 and 44.
    ASSERT_EQ(fetch_summaries_by_uid(session, {33, 35, 44, 2, 1}, list), "");
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].uid, "1");
    EXPECT_EQ(list[0].subject, "Letter 1 caf\xC3\xA9 notes");  // encoded words decoded
    EXPECT_EQ(list[1].from, "J\xC3\xBCrgen M\xC3\xBCller <sender2@example.test>");
    const MessageSummary& m33 = list[2];
    EXPECT_EQ(m33.uid, "33");
    EXPECT_FALSE(m33.unread);  // every third letter is read
    EXPECT_EQ(m33.message_id, "<letter33.inbox@example.test>");
    EXPECT_EQ(m33.to, "Alice <alice@example.test>");
    EXPECT_EQ(m33.in_reply_to, "<letter32.inbox@example.test>");
    // All references stay together in one string, separated by a space.
    EXPECT_EQ(m33.references, "<letter31.inbox@example.test> <letter32.inbox@example.test>");
    // The date is kept as header text with its offset, not turned into a time value.
    EXPECT_EQ(m33.date, "Mon, 6 Feb 2024 10:33:00 +0000");
    const MessageSummary& m35 = list[3];
    // 35 is not a multiple of three, so this letter has no \Seen flag on the server.
    EXPECT_TRUE(m35.unread);
    EXPECT_EQ(m35.list_unsubscribe, "<mailto:unsub35@example.test>");
    EXPECT_EQ(m35.authentication_results, "mx.example.test; dkim=pass header.d=example.test");
    EXPECT_EQ(list[4].subject, "Letter 44");
}

}  // namespace
