// The mail check against Dovecot: one run's record field by field, the merge with the letters the
// program keeps, the UIDVALIDITY bookkeeping, the early endings and a refused login.
#include "mail/mail_check.h"

#include "core/app_state.h"
#include "own_mailbox.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

std::string real_letter(const std::string& message_id, const std::string& subject, bool with_date = true) {
    std::string m = "Return-Path: <bob@example.test>\r\n"
                    "Authentication-Results: mx.example.test; dmarc=pass header.from=example.test\r\n"
                    "From: Bob Example <bob@example.test>\r\nTo: qm@example.test\r\nSubject: " +
                    subject + "\r\n";
    if (with_date) m += "Date: Mon, 21 Dec 2026 10:00:00 +0000\r\n";
    if (!message_id.empty()) m += "Message-ID: " + message_id + "\r\n";
    m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n";
    return m;
}

// Sets the globals a check reads to the test's own mailbox.
void sign_in(const MailSettings& s) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    imap_host = s.imap_host;
    imap_port = s.imap_port;
    user = s.user;
    pass = s.pass;
    use_gmail = false;
    live_letters.clear();
    folder_validity.clear();
    seen_uid = 0;
}

MailCheckResult* run_check(int kind, uint64_t before = 0, bool toll = false) {
    auto job = std::make_unique<MailCheckJob>();
    auto* record = new MailCheckResult;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        take_mail_check_job(*job, *record);
    }
    job->kind = kind;
    job->page_size = 50;
    job->before = before;
    job->toll_pass = toll;
    return mail_check_worker(*job, record);
}

Letter kept(const std::string& message_id, const std::string& uid) {
    Letter l = init_letter();
    l.message_id = message_id;
    l.uid = uid;
    l.folder = "INBOX";
    return l;
}

}  // namespace

TEST(MailCheck, LatestPageMergesWithKeptLetters) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({});
    box.append("INBOX", real_letter("<m1@example.test>", "one"));
    box.append("INBOX", real_letter("", "no id and no date", false));
    box.append("INBOX", real_letter("<m3@example.test>", "three"));
    // a second letter with the same Message-ID (a list's copy): a letter of its own
    box.append("INBOX", real_letter("<m3@example.test>", "three, the list's copy"));
    std::vector<uint64_t> uids = box.uids("INBOX");
    ASSERT_EQ(uids.size(), 4u);
    sign_in(box.settings);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        Letter flagged = kept("<m1@example.test>", std::to_string(uids[0]));
        flagged.flagged = true;
        flagged.body = "kept body";
        flagged.body_fetched = true;
        Letter plain = kept("<gone@example.test>", "998");  // only unread: dropped
        // the same Message-ID under another UID is another letter, never merged into m1 (unmarked, it goes)
        Letter elsewhere = kept("<m1@example.test>", "996");
        Letter other = kept("<other@example.test>", "997");
        other.flagged = true;
        other.owner = "someone-else@example.test";  // another mailbox's letter
        Letter held = kept("<held@example.test>", "");
        held.held = true;
        held.owner = box.settings.user;
        live_letters = {flagged, plain, other, held, elsewhere};
        sent = {"<s1@example.test>"};
        next_invoice = 7;
    }
    std::unique_ptr<MailCheckResult> r(run_check(kCheckLatest));
    EXPECT_EQ(r->error, "");
    EXPECT_EQ(r->status, "Showing 4 letters.");
    EXPECT_EQ(r->seen_uid, uids.back());
    EXPECT_EQ(r->lowest_uid, uids.front());
    EXPECT_FALSE(r->more_older);
    EXPECT_FALSE(r->nothing_new);
    EXPECT_FALSE(r->sent_box);
    EXPECT_FALSE(r->older_page_empty);
    EXPECT_EQ(r->user, box.settings.user);
    EXPECT_EQ(r->sent_ids, std::vector<std::string>{"<s1@example.test>"});
    EXPECT_EQ(r->next_invoice, 7);
    EXPECT_EQ(r->outcome, ImapOutcome::ok);
    // kept letters first (the flagged one took its listed fields, the held one stays), then the new ones
    ASSERT_EQ(r->letters.size(), 5u);
    const Letter& m1 = r->letters[0];
    EXPECT_EQ(m1.message_id, "<m1@example.test>");
    EXPECT_EQ(m1.uid, std::to_string(uids[0]));
    EXPECT_EQ(m1.subject, "one");
    EXPECT_EQ(m1.body, "kept body");
    EXPECT_TRUE(m1.body_fetched);
    EXPECT_TRUE(m1.flagged);
    EXPECT_NE(m1.auth.find("dmarc=pass"), std::string::npos);
    EXPECT_EQ(r->letters[1].message_id, "<held@example.test>");
    EXPECT_TRUE(r->letters[1].held);
    const Letter& bare = r->letters[2];
    EXPECT_EQ(bare.message_id, "");
    EXPECT_EQ(bare.date, "");
    EXPECT_EQ(bare.subject, "no id and no date");
    EXPECT_EQ(bare.uid, std::to_string(uids[1]));
    EXPECT_EQ(bare.folder, "INBOX");
    EXPECT_TRUE(bare.unread);
    EXPECT_EQ(r->letters[3].message_id, "<m3@example.test>");
    EXPECT_EQ(r->letters[3].subject, "three");
    EXPECT_EQ(r->letters[4].message_id, "<m3@example.test>");
    EXPECT_EQ(r->letters[4].subject, "three, the list's copy");
    EXPECT_EQ(r->letters[4].uid, std::to_string(uids[3]));
    for (const Letter& l : r->letters) EXPECT_EQ(l.owner, box.settings.user);
    // the listing's UIDVALIDITY is stored for the mailbox it belongs to
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    EXPECT_EQ(folder_validity["INBOX"], box.validity("INBOX"));
}

TEST(MailCheck, RenumberedFolderIsListedAfreshAndOldUidsMatchNothing) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({});
    box.append("INBOX", real_letter("<n1@example.test>", "new one"));
    uint64_t first = box.uids("INBOX").front();
    sign_in(box.settings);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        folder_validity["INBOX"] = box.validity("INBOX") + 1;  // the numbering the stored letters had
        Letter old = kept("<old@example.test>", std::to_string(first));
        old.flagged = true;
        live_letters = {old};
        seen_uid = first + 50;  // above everything: a kind 2 check of the old numbering finds nothing
    }
    std::unique_ptr<MailCheckResult> r(run_check(kCheckNew));
    EXPECT_EQ(r->error, "");
    EXPECT_FALSE(r->nothing_new);
    EXPECT_EQ(r->seen_uid, first);
    ASSERT_EQ(r->letters.size(), 2u);
    EXPECT_EQ(r->letters[0].message_id, "<old@example.test>");
    EXPECT_EQ(r->letters[0].uid, "");  // its UID named a letter of the old numbering
    EXPECT_TRUE(r->letters[0].flagged);
    EXPECT_EQ(r->letters[1].message_id, "<n1@example.test>");
    EXPECT_EQ(r->letters[1].subject, "new one");
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    EXPECT_EQ(folder_validity["INBOX"], box.validity("INBOX"));
}

TEST(MailCheck, EarlyEndings) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({});
    box.append("INBOX", real_letter("<e1@example.test>", "e"));
    uint64_t top = box.uids("INBOX").back();
    sign_in(box.settings);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        seen_uid = top;
        auto_reply = true;
        mail_wall = true;
        min_sats = 500;
        wall_set = false;
        Letter l = kept("<local@example.test>", "");
        l.pinned = true;
        live_letters = {l};
    }
    // nothing above seen_uid: the wall starts at the highest UID, the list is left as it was
    std::unique_ptr<MailCheckResult> r(run_check(kCheckNew, 0, true));
    EXPECT_EQ(r->error, "");
    EXPECT_TRUE(r->nothing_new);
    EXPECT_EQ(r->status, "No new mail.");
    EXPECT_TRUE(r->toll_pass);
    EXPECT_TRUE(r->wall_set);
    EXPECT_TRUE(r->wall_just_set);
    EXPECT_EQ(r->wall_uid, top);
    ASSERT_EQ(r->letters.size(), 1u);
    EXPECT_EQ(r->letters[0].message_id, "<local@example.test>");

    // an older page below the first letter is empty
    r.reset(run_check(kCheckLatest, 1));
    EXPECT_EQ(r->error, "");
    EXPECT_TRUE(r->older_page_empty);

    // a refused login: the sentence, nothing listed, the stored letters untouched
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        pass = "wrong";
    }
    r.reset(run_check(kCheckLatest));
    EXPECT_NE(r->error, "");
    EXPECT_EQ(r->status, "");
    ASSERT_EQ(r->letters.size(), 1u);
    EXPECT_TRUE(r->letters[0].pinned);
}

TEST(MailCheck, SentListingKeepsLocalSentLetters) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({"Sent"});
    box.append("Sent", real_letter("<s1@example.test>", "sent one"));
    sign_in(box.settings);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        Letter failed_copy = kept("<s2@example.test>", "");
        failed_copy.outgoing = true;
        failed_copy.sent_copy = true;
        failed_copy.folder = "Sent";
        Letter inbox = kept("<i@example.test>", "5");
        inbox.flagged = true;
        live_letters = {failed_copy, inbox};
    }
    std::unique_ptr<MailCheckResult> r(run_check(kCheckSent));
    EXPECT_EQ(r->error, "");
    EXPECT_TRUE(r->sent_box);
    EXPECT_EQ(r->status, "Showing the latest 50 sent.");
    EXPECT_EQ(r->seen_uid, 0u);  // the Sent listing leaves the inbox's seen UID alone
    ASSERT_EQ(r->letters.size(), 2u);
    EXPECT_EQ(r->letters[0].message_id, "<s1@example.test>");
    EXPECT_TRUE(r->letters[0].sent_copy);
    EXPECT_EQ(r->letters[0].folder, "Sent");
    EXPECT_EQ(r->letters[1].message_id, "<s2@example.test>");
}

TEST(MailCheck, MatchingAndCap) {
    MessageSummary s = init_message_summary();
    s.uid = "12";
    Letter l = kept("", "12");
    l.folder = "";
    EXPECT_TRUE(letter_matches_summary(l, s));  // "" and "INBOX" are one folder
    l.outgoing = true;
    EXPECT_FALSE(letter_matches_summary(l, s));
    // one Message-ID names different letters in different folders or under different UIDs
    s.message_id = "<x@y>";
    l.message_id = "<x@y>";
    l.outgoing = false;
    l.folder = "Archive";
    EXPECT_FALSE(letter_matches_summary(l, s));
    l.folder = "INBOX";
    l.uid = "13";
    EXPECT_FALSE(letter_matches_summary(l, s));
    // a letter whose folder was renumbered has no UID left: its Message-ID in that folder finds it
    l.uid.clear();
    EXPECT_TRUE(letter_matches_summary(l, s));
    l.folder = "Archive";
    EXPECT_FALSE(letter_matches_summary(l, s));

    std::vector<Letter> list;
    for (int i = 0; i < 250; ++i) list.push_back(kept("<" + std::to_string(i) + ">", std::to_string(i)));
    list[3].held = true;
    list[4].folder = "draft";
    list[5].paid = std::string(64, 'a');  // the record that its payment was used stays with it
    cap_countable_letters(list);
    // 247 countable: the first 47 of them go; the held, the paid letter and the draft stay
    ASSERT_EQ(list.size(), 203u);
    EXPECT_EQ(list[0].message_id, "<3>");
    EXPECT_EQ(list[1].message_id, "<4>");
    EXPECT_EQ(list[2].message_id, "<5>");
    EXPECT_EQ(list[3].message_id, "<50>");
}
