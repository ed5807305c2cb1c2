/*
 * Turns search criteria into IMAP SEARCH text and runs such searches against a Dovecot server and
 * scripted ones. The text tests need no server; the rest skip ahead of any connection through
 * QM_REQUIRE_PEERS. One imap_search_uids call takes the criteria, picks the folder and hands back
 * an error text, the folder name and the UIDs, which fetch_folder_summaries can then take. With a
 * scripted server the tests also read its command log, so the exact words sent are checked as well
 * as the result.
 */
#include "mail/imap_search.h"

#include "imap_peers.h"

#include <gtest/gtest.h>

namespace {

TEST(ImapSearch, BuildsTheCriteriaText) {
    // Starts from default criteria and applies one change, so a table row shows just the fields
    // that matter to it. The change takes a reference; by value its edits would be lost.
    auto with = [](auto change) {
        SearchCriteria c;
        change(c);
        return c;
    };
    // Expected texts start with a space because they follow a command word. Terms come out in a
    // fixed order, not the order of assignment: FROM precedes TEXT although words is set first.
    // Date windows include the given day, and BEFORE excludes its own date: 30 days to 10 March
    // 2025 is 20 days from 9 February plus 10 in March, so BEFORE names 11 March. Days without a
    // date add no term.
    struct Case {
        const char* name;
        SearchCriteria criteria;
        bool gmail;
        std::string text;
    } cases[] = {
        {"nothing", SearchCriteria{}, false, " ALL"},
        {"from then words", with([](SearchCriteria& c) { c.words = "invoice"; c.from = " bob \r\n"; }), false,
         " FROM \"bob\" TEXT \"invoice\""},
        {"quotes and backslashes", with([](SearchCriteria& c) { c.subject = "a \"b\" \\c"; }), false,
         " SUBJECT \"a \\\"b\\\" \\\\c\""},
        {"line breaks inside go", with([](SearchCriteria& c) { c.to = "x\r\nA1 DELETE INBOX"; }), false,
         " TO \"xA1 DELETE INBOX\""},
        {"8-bit term as a literal", with([](SearchCriteria& c) { c.subject = "caf\xC3\xA9"; }), false,
         " SUBJECT {5}\r\ncaf\xC3\xA9"},
        {"without, size", with([](SearchCriteria& c) { c.without = "spam"; c.size_bytes = 5000; c.larger = true; }), false,
         " NOT TEXT \"spam\" LARGER 5000"},
        {"smaller", with([](SearchCriteria& c) { c.size_bytes = 10; }), false, " SMALLER 10"},
        {"30 days to 2025-03-10", with([](SearchCriteria& c) { c.days = 30; c.year = 2025; c.month = 3; c.day = 10; }),
         false, " SINCE 09-Feb-2025 BEFORE 11-Mar-2025"},
        {"one day at a year end", with([](SearchCriteria& c) { c.days = 1; c.year = 2024; c.month = 12; c.day = 31; }),
         false, " SINCE 31-Dec-2024 BEFORE 01-Jan-2025"},
        {"leap day", with([](SearchCriteria& c) { c.days = 2; c.year = 2024; c.month = 3; c.day = 1; }), false,
         " SINCE 29-Feb-2024 BEFORE 02-Mar-2024"},
        {"days but no date", with([](SearchCriteria& c) { c.days = 7; }), false, " ALL"},
        {"unread", with([](SearchCriteria& c) { c.folder = 6; }), false, " UNSEEN"},
        {"attachment elsewhere", with([](SearchCriteria& c) { c.attachment = true; c.no_chats = true; }), false,
         " OR HEADER Content-Disposition attachment HEADER Content-Type multipart"},
        {"attachment on Gmail", with([](SearchCriteria& c) { c.attachment = true; c.no_chats = true; }), true,
         " X-GM-RAW \"has:attachment\" NOT X-GM-RAW \"is:chat\""},
    };
    // A literal's count is in bytes: "caf" plus a two-byte letter gives {5}. The no_chats flag
    // adds a term for Gmail alone, so the same criteria yield no chat term elsewhere.
    for (const auto& c : cases) EXPECT_EQ(build_search_criteria(c.criteria, c.gmail), c.text) << c.name;

    // Terms are cut to 200 bytes, and blanks are trimmed at the ends but kept inside.
    std::string long_term(300, 'a');
    EXPECT_EQ(trim_search_term(long_term + "\r\n").size(), 200u);
    EXPECT_EQ(trim_search_term("\t x y \t\r\n"), "x y");
    // The excluded term counts too: a single 8-bit byte in any term sent to the server calls for
    // the charset.
    EXPECT_TRUE(search_needs_utf8(with([](SearchCriteria& c) { c.without = "\xC3\xA9"; })));
    EXPECT_FALSE(search_needs_utf8(SearchCriteria{}));

    MailSettings s;
    s.imap_host = "imap.gmail.com";
    EXPECT_TRUE(is_gmail_account(s));
    s.imap_host = "mail.example.test";
    EXPECT_FALSE(is_gmail_account(s));
    // The host is still the non-Gmail one here, so the token alone decides.
    s.access_token = "t";
    EXPECT_TRUE(is_gmail_account(s));
}

TEST(ImapSearch, SearchesDovecotInEachFolder) {
    QM_REQUIRE_PEERS();
    MailSettings s = dovecot("qm-pager", "qm-secret");
    // The folder column is the name the search must report back, and an empty error with 0 hits,
    // as for Trash, is a success.
    struct Case {
        const char* name;
        SearchCriteria criteria;
        std::string folder;
        size_t hits;
        std::string error;
    };
    SearchCriteria subject;
    subject.subject = "Letter 1234";
    SearchCriteria accented;  // sent as CHARSET UTF-8 with a literal; matches decoded encoded words
    accented.subject = "caf\xC3\xA9";
    SearchCriteria sent;
    sent.folder = 2;
    sent.from = "alice";
    SearchCriteria drafts;
    drafts.folder = 3;
    SearchCriteria trash;
    trash.folder = 5;
    SearchCriteria all_mail;  // no \All folder here: INBOX
    all_mail.folder = 0;
    all_mail.words = "letter 2499 of the";
    SearchCriteria unread;
    unread.folder = 6;
    // FROM matches part of an address, so the "@" keeps out longer numbers such as sender50@.
    unread.from = "sender5@";
    Case cases[] = {
        {"subject", subject, "INBOX", 1, ""},
        {"accented", accented, "INBOX", 625, ""},
        {"sent", sent, "Sent", 40, ""},
        {"drafts", drafts, "Drafts", 2, ""},
        {"trash", trash, "Trash", 0, ""},
        {"all mail", all_mail, "INBOX", 1, ""},
        {"unread", unread, "INBOX", 17, ""},
    };
    for (const auto& c : cases) {
        // Fresh outputs for each case, so a result left from the case before cannot pass.
        std::string folder;
        std::vector<uint64_t> uids;
        EXPECT_EQ(imap_search_uids(s, c.criteria, folder, uids), c.error) << c.name;
        EXPECT_EQ(folder, c.folder) << c.name;
        EXPECT_EQ(uids.size(), c.hits) << c.name;
    }
    std::string folder;
    std::vector<uint64_t> uids;
    // UIDs mean something only within their folder, so both outputs of the search go on to the
    // fetch together.
    ASSERT_EQ(imap_search_uids(s, subject, folder, uids), "");
    ASSERT_EQ(uids, std::vector<uint64_t>{1234});
    std::vector<MessageSummary> summaries;
    ASSERT_EQ(fetch_folder_summaries(s, folder, uids, summaries), "");
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].folder, "INBOX");
    EXPECT_EQ(summaries[0].message_id, "<letter1234.inbox@example.test>");

    // The folder and UIDs still hold INBOX and 1234 from the search above, so the checks below
    // prove that a failed lookup empties both.
    SearchCriteria spam;
    spam.folder = 4;
    EXPECT_EQ(imap_search_uids(dovecot(), spam, folder, uids), "This mailbox has no Spam folder.");
    EXPECT_EQ(folder, "");
    EXPECT_TRUE(uids.empty());
}

// The header terms used outside Gmail also match multipart letters without a file. Leaving out 2,
// 9 and 11 therefore takes more than the criteria text.
TEST(ImapSearch, AttachmentsDeclaredInAPartAreFound) {
    QM_REQUIRE_PEERS();
    SearchCriteria c;
    c.attachment = true;
    std::string folder;
    std::vector<uint64_t> uids;
    // dora's crafted letters: files in letters 4, 5, 6 (a forwarded letter), 8 (the only part), 10
    // and 13 (pictures); 2, 9 and 11 are multipart without a file
    ASSERT_EQ(imap_search_uids(dovecot("dora", "secret4"), c, folder, uids), "");
    EXPECT_EQ(uids, (std::vector<uint64_t>{4, 5, 6, 8, 10, 13}));
}

TEST(ImapSearch, GmailExtensionAndCharsetFallback) {
    QM_REQUIRE_PEERS();
    MailSettings gmail = scripted_imap("gmail", true);
    SearchCriteria c;
    // The same folder number 0 that fell back to INBOX on Dovecot finds the All Mail folder here.
    c.folder = 0;
    c.attachment = true;
    c.no_chats = true;
    std::string folder;
    std::vector<uint64_t> uids;
    ASSERT_EQ(imap_search_uids(gmail, c, folder, uids), "");
    EXPECT_EQ(folder, "[Gmail]/All Mail");
    EXPECT_EQ(uids, (std::vector<uint64_t>{3, 5, 12}));
    auto log = scripted_log(gmail);
    // Guards the index below: size() is unsigned, so with fewer than two lines the subtraction
    // would wrap round.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "SELECT \"[Gmail]/All Mail\"");
    EXPECT_EQ(log.back(), "UID SEARCH X-GM-RAW \"has:attachment\" NOT X-GM-RAW \"is:chat\"");

    MailSettings refusing = scripted_imap("nocharset");
    SearchCriteria accented;
    accented.from = "J\xC3\xBCrgen";
    ASSERT_EQ(imap_search_uids(refusing, accented, folder, uids), "");
    log = scripted_log(refusing);  // refused with the charset, asked once more without it
    // The name has six letters but seven bytes, hence {7}. The two prefixes cannot match the same
    // line, because CHARSET stands between SEARCH and FROM in the first.
    EXPECT_EQ(count_starting(log, "UID SEARCH CHARSET UTF-8 FROM {7}\r"), 1);
    EXPECT_EQ(count_starting(log, "UID SEARCH FROM {7}\r"), 1);

    SearchCriteria drafts;
    drafts.folder = 3;
    EXPECT_EQ(imap_search_uids(scripted_imap("plain"), drafts, folder, uids), "This mailbox has no Drafts folder.");

    // special folders under INBOX without special-use marks
    const std::pair<int, const char*> under_inbox[] = {{3, "INBOX.Drafts"}, {4, "INBOX.Spam"}, {5, "INBOX.Trash"}};
    for (const auto& [which, name] : under_inbox) {
        SearchCriteria c2;
        c2.folder = which;
        EXPECT_EQ(imap_search_uids(scripted_imap("courier"), c2, folder, uids), "") << name;
        // The full path is reported, prefix included, since that is the name a SELECT needs.
        EXPECT_EQ(folder, name);
    }
    SearchCriteria sent2;
    sent2.folder = 2;
    // A refused command comes back as the server's own line, not as a sentence that the folder is
    // missing. Searching from position 0 makes this a starts-with test, so the rest of the line is
    // free.
    EXPECT_EQ(imap_search_uids(scripted_imap("nolist"), sent2, folder, uids).rfind("pn2 NO [UNAVAILABLE]", 0), 0u);
    EXPECT_EQ(folder, "");

    std::vector<MessageSummary> summaries;
    MailSettings nowhere;  // nothing to fetch: no connection is tried
    // Names under .invalid never resolve, so an attempted connection would show up as an error.
    nowhere.imap_host = "unreachable.invalid";
    EXPECT_EQ(fetch_folder_summaries(nowhere, "INBOX", {}, summaries), "");
}

}  // namespace
