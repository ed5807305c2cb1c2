/*
 * These tests cover the listing of a folder in pages and the search for folders by role. Page
 * collects what list_folder_page returns through its many output arguments, so that each test can
 * compare one page at a time. A mailbox with 2500 letters checks the paging itself; scripted
 * servers then withhold or distort single answers to force each fallback, with their logs proving
 * the way taken. Failed or stalled folder lists must surface as errors, and the small line parsers
 * are tested without a server.
 */
#include "mail/imap_folders.h"

#include "imap_peers.h"
#include "mail/mail_test_hooks.h"

#include <gtest/gtest.h>

namespace {

// Summaries run from the oldest to the newest letter, so the first UID is the lowest of the page.
// Both helpers give 0 for an empty page, which is no valid UID.
struct Page {
    std::string error;
    std::vector<MessageSummary> summaries;
    uint64_t new_seen = 0, lowest = 0, total = 0, validity = 0;
    bool more = false;
    uint64_t first_uid() const { return summaries.empty() ? 0 : std::stoull(summaries.front().uid); }
    uint64_t last_uid() const { return summaries.empty() ? 0 : std::stoull(summaries.back().uid); }
};

// As used below, kind 0 lists the INBOX, 1 its unread letters, 2 those above `seen` and 3 the Sent
// folder. A `before` of 0 starts at the newest letter; otherwise the page ends just below it.
Page page(const MailSettings& s, int kind, uint64_t seen, int size, uint64_t before) {
    Page p;
    p.error = list_folder_page(s, kind, seen, size, before, p.summaries, p.new_seen, p.more, p.lowest, p.total, &p.validity);
    return p;
}

MailSettings pager() { return dovecot("qm-pager", "qm-secret"); }

TEST(ImapFolders, PagesThroughTwoAndAHalfThousandLetters) {
    QM_REQUIRE_PEERS();
    Page p = page(pager(), 0, 0, 200, 0);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.summaries.size(), 200u);
    EXPECT_EQ(p.first_uid(), 2301u);
    EXPECT_EQ(p.last_uid(), 2500u);
    EXPECT_TRUE(p.more);
    EXPECT_EQ(p.lowest, 2301u);
    EXPECT_EQ(p.total, 2500u);
    EXPECT_EQ(p.new_seen, 2500u);
    EXPECT_EQ(p.validity, 1700000001u);
    EXPECT_EQ(p.summaries.front().folder, "INBOX");
    EXPECT_EQ(p.summaries.back().subject.rfind("Letter 2500", 0), 0u);

    // Passing the lowest value of one page as the limit of the next gives 2101 to 2300, with no
    // letter repeated or skipped.
    Page older = page(pager(), 0, 0, 200, p.lowest);
    ASSERT_EQ(older.error, "");
    EXPECT_EQ(older.first_uid(), 2101u);
    EXPECT_EQ(older.last_uid(), 2300u);

    // Only 150 letters lie below 151, so the page is shorter than asked for and nothing older
    // remains.
    Page last = page(pager(), 0, 0, 200, 151);
    ASSERT_EQ(last.error, "");
    EXPECT_EQ(last.summaries.size(), 150u);
    EXPECT_FALSE(last.more);
    EXPECT_EQ(last.lowest, 1u);

    EXPECT_EQ(page(pager(), 0, 0, 0, 0).summaries.size(), 100u);    // below 1: 100
    EXPECT_EQ(page(pager(), 0, 0, 500, 0).summaries.size(), 200u);  // above 200: 200
    // Nothing lies below 1; that is an empty page and not an error.
    Page none = page(pager(), 0, 0, 200, 1);
    EXPECT_EQ(none.error, "");
    EXPECT_TRUE(none.summaries.empty());
}

TEST(ImapFolders, UnreadNewAndSentPages) {
    QM_REQUIRE_PEERS();
    Page unread = page(pager(), 1, 0, 200, 0);
    ASSERT_EQ(unread.error, "");
    ASSERT_EQ(unread.summaries.size(), 200u);
    EXPECT_TRUE(unread.more);
    for (const auto& s : unread.summaries) EXPECT_TRUE(s.unread) << s.uid;
    EXPECT_EQ(unread.last_uid(), 2500u);  // 2500 is not a multiple of three: unread

    // Ten letters lie above 2490, and the mark moves on to the highest of them.
    Page fresh = page(pager(), 2, 2490, 200, 0);
    ASSERT_EQ(fresh.error, "");
    EXPECT_EQ(fresh.summaries.size(), 10u);
    EXPECT_EQ(fresh.first_uid(), 2491u);
    EXPECT_EQ(fresh.new_seen, 2500u);
    // In IMAP the range 2501:* still names the last letter, so an empty page here shows that
    // letters already seen are not reported as new.
    Page nothing = page(pager(), 2, 2500, 200, 0);
    EXPECT_EQ(nothing.error, "");
    EXPECT_TRUE(nothing.summaries.empty());
    // With a page size of 50 that means 2451 to 2500, not all 2500 letters as if they were new.
    Page from_zero = page(pager(), 2, 0, 50, 0);  // no UID seen yet: the latest page
    EXPECT_EQ(from_zero.first_uid(), 2451u);

    Page sent = page(pager(), 3, 77, 200, 0);
    ASSERT_EQ(sent.error, "");
    EXPECT_EQ(sent.summaries.size(), 40u);
    EXPECT_EQ(sent.summaries.front().folder, "Sent");
    EXPECT_EQ(sent.summaries.front().from, "Alice <alice@example.test>");
    // The 77 passed in comes back unchanged; UIDs of another folder would spoil the mark used to
    // find new INBOX letters.
    EXPECT_EQ(sent.new_seen, 77u);  // the Sent listing leaves the INBOX mark alone
    EXPECT_EQ(page(dovecot(), 3, 0, 200, 0).error, "This mailbox has no Sent folder.");
}

TEST(ImapFolders, FallbackStrategiesOfOddServers) {
    QM_REQUIRE_PEERS();
    // Numbers above the letter count cannot be positions in the folder, so they must be fetched as
    // UIDs.
    MailSettings by_uid = scripted_imap("byuid");  // SEARCH ALL answers UIDs 5000..5100 for 101 letters
    Page a = page(by_uid, 0, 0, 200, 0);
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.summaries.size(), 101u);
    EXPECT_EQ(a.first_uid(), 5000u);
    EXPECT_EQ(count_starting(scripted_log(by_uid), "UID FETCH 5000,"), 1);

    // The count alone is enough here: positions 1 to 30 can be fetched without a search.
    Page b = page(scripted_imap("nosearchall"), 0, 0, 200, 0);  // no numbers, but 30 messages counted
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(b.summaries.size(), 30u);
    EXPECT_FALSE(b.more);
    EXPECT_EQ(b.lowest, 1u);

    // The first window holds 400 UIDs and the next 800. Letters end at 8700, so the first gives
    // 100 of them (8601 to 8700) and the second supplies the other 100 down to 8501.
    MailSettings windows = scripted_imap("nocount");  // neither: UID windows below UID 9000
    Page c = page(windows, 0, 0, 200, 0);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.summaries.size(), 200u);
    EXPECT_EQ(c.first_uid(), 8501u);
    EXPECT_EQ(c.last_uid(), 8700u);
    EXPECT_TRUE(c.more);
    EXPECT_EQ(c.lowest, 0u);
    std::vector<std::string> searches;
    for (const auto& l : scripted_log(windows))
        if (l.rfind("UID SEARCH UID ", 0) == 0) searches.push_back(l);
    // The order matters too: the highest UID is asked for first, and the search stops as soon as
    // the page is full.
    std::vector<std::string> expected = {"UID SEARCH UID *", "UID SEARCH UID 8601:9000", "UID SEARCH UID 7801:8600"};
    EXPECT_EQ(searches, expected);
}

TEST(ImapFolders, FindsSentAndSpecialFolders) {
    QM_REQUIRE_PEERS();
    ImapSession session;
    ASSERT_EQ(imap_open(scripted_imap("sentfirst"), session), "");
    EXPECT_EQ(find_sent_folder(session), "Sent Items");  // the \Sent attribute wins over the name "Sent"
    // Attributes are passed in lower case and still match the server's spelling; the list holds
    // names to try when no attribute fits.
    EXPECT_EQ(find_special_folder(session, "\\trash", {"deleted items"}), "Deleted Items");
    EXPECT_EQ(find_special_folder(session, "\\drafts", {"drafts"}), "");
    ImapSession gmail;
    ASSERT_EQ(imap_open(scripted_imap("gmail", true), gmail), "");
    EXPECT_EQ(find_sent_folder(gmail), "[Gmail]/Sent Mail");
    // With no names given, only the attribute can lead to this folder.
    EXPECT_EQ(find_special_folder(gmail, "\\all", {}), "[Gmail]/All Mail");
    EXPECT_EQ(find_special_folder(gmail, "\\trash", {"trash"}), "[Gmail]/Bin");
    ImapSession literal;
    ASSERT_EQ(imap_open(scripted_imap("litlist"), literal), "");
    EXPECT_EQ(find_special_folder(literal, "\\drafts", {}), "My Drafts");
    EXPECT_EQ(find_sent_folder(literal), "");  // the \Sent line lies inside a name
    ImapSession dove;
    ASSERT_EQ(imap_open(pager(), dove), "");
    EXPECT_EQ(find_special_folder(dove, "\\junk", {}), "Junk");
    EXPECT_EQ(find_sent_folder(dove), "Sent");
}

TEST(ImapFolders, HighestUidWhenUidStarAnswersNothing) {
    QM_REQUIRE_PEERS();
    MailSettings s = scripted_imap("courier");
    // The last letter seen is 102, so the highest UID is needed to tell that 103 to 105 are new.
    Page p = page(s, 2, 102, 50, 0);
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.summaries.size(), 3u);
    EXPECT_EQ(p.first_uid(), 103u);
    EXPECT_EQ(p.last_uid(), 105u);
    EXPECT_EQ(p.new_seen, 105u);
    // The fallback asks for the last letter by position, and once is enough.
    EXPECT_EQ(count_starting(scripted_log(s), "FETCH * (UID)"), 1);
    // nor "FETCH *": UIDNEXT - 1 of the SELECT
    Page q = page(scripted_imap("uidnext"), 2, 102, 50, 0);
    ASSERT_EQ(q.error, "");
    EXPECT_EQ(q.summaries.size(), 3u);
    EXPECT_EQ(q.new_seen, 105u);
}

TEST(ImapFolders, AFailedListIsReportedNotTakenForNoSentFolder) {
    QM_REQUIRE_PEERS();
    // The words "OK now" inside the refusal must not make it count as success. The reply is passed
    // on whole, with its line end.
    EXPECT_EQ(page(scripted_imap("nolist"), 3, 0, 50, 0).error, "pn2 NO [UNAVAILABLE] folder list is not OK now\r\n");
    ImapSession session;
    ASSERT_EQ(imap_open(scripted_imap("nolist"), session), "");
    std::string error;
    // The empty name alone would look like a missing folder; the error argument tells the two
    // cases apart.
    EXPECT_EQ(find_special_folder(session, "\\trash", {"trash"}, &error), "");
    EXPECT_EQ(error.rfind("pn2 NO [UNAVAILABLE]", 0), 0u) << error;
    // The limit is shared by the whole test program. It is lowered to keep the wait short and must
    // be set back at the end, which is why the checks from here on are ones that do not leave the
    // test.
    imap_stall_limit_ms = 1500;
    EXPECT_EQ(page(scripted_imap("stalllist"), 3, 0, 50, 0).error, "The mailbox took too long.");
    std::vector<MessageSummary> summaries;
    uint64_t seen = 0, lowest = 0, total = 0;
    bool more = false;
    ImapOutcome outcome = ImapOutcome::ok;
    // The outcome reports the timeout as a value, so callers need not compare sentences. The
    // validity argument may be null.
    list_folder_page(scripted_imap("stalllist"), 3, 0, 50, 0, summaries, seen, more, lowest, total, nullptr, &outcome);
    EXPECT_EQ(outcome, ImapOutcome::timed_out);
    imap_stall_limit_ms = 40000;
}

TEST(ImapFolders, ReadsListLinesAndCounts) {
    // Names come quoted or bare, with escaped quotes, a NIL separator or a trailing CR. A line cut
    // short or malformed gives an empty name, never a partial one.
    struct Case {
        std::string line, name;
    } cases[] = {{"* LIST (\\HasNoChildren) \".\" INBOX\r", "INBOX"},
                 {"* LIST (\\Sent) \"/\" \"Sent Items\"", "Sent Items"},
                 {"* LIST () \"/\" \"Work \\\"2024\\\"\"", "Work \"2024\""},
                 {"* LIST (\\Noselect (x)) NIL \"[Gmail]\"", "[Gmail]"},
                 {"* LIST () \"/\" \"unclosed", ""},
                 {"* LIST () X INBOX", ""},
                 {"* LIST ()", ""},
                 {"LIS", ""}};
    for (const auto& c : cases) EXPECT_EQ(list_line_mailbox(c.line), c.name) << c.line;

    // Only the last element of the path counts, after either separator and in any case, and it
    // must match as a whole: "Sentinel" merely begins like it.
    for (const char* n : {"Sent", "INBOX.Sent", "inbox/sent", "Sent Items", "Sent Messages", "[Gmail]/Sent Mail",
                          "Archive.sent", "a/SENT"})
        EXPECT_TRUE(is_sent_folder_name(n)) << n;
    for (const char* n : {"Sentinel", "Unsent", "Drafts", ""}) EXPECT_FALSE(is_sent_folder_name(n)) << n;

    // The last count wins, as the server may send a newer one within the same reply.
    EXPECT_EQ(exists_count("* 12 EXISTS\r\n* 3 RECENT\r\n* 14 exists\r\npn1 OK\r\n"), 14u);
    // Only lines that begin with "*" carry a count, so the 4 is ignored.
    EXPECT_EQ(exists_count("* OK [UIDVALIDITY 5]\r\n x 4 EXISTS\r\n"), 0u);
}

}  // namespace
