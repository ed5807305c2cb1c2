/*
 * Tests outgoing mail from recipient parsing and URL choice up to delivery, size limits, stalls
 * and the combined account check. Settings built by small helpers go into smtp_send or
 * smtp_login_check, whose empty result means success; delivered letters are then looked up by
 * message ID and compared with what was composed. Tests that shorten the global smtp_stall_limit_s
 * set it back to 40 before they end, since later tests share it. The account tests sign in to the
 * incoming server first and then to the outgoing one, and check which half the text blames.
 */
#include "mail/account_check.h"
#include "mail/compose.h"
#include "mail/mail_test_hooks.h"
#include "mail/smtp.h"

#include "imap_peers.h"
#include "support/sink_mail.h"
#include "support/test_peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Implicit TLS goes to the sink's listener on port 465 (the only port that picks smtps://), STARTTLS
// to the submission listener.
MailSettings sink_settings(bool implicit_tls) {
    MailSettings s;
    s.smtp_host = implicit_tls ? test_peers().smtps_465_host : "localhost";
    s.smtp_port = implicit_tls ? 465 : test_peers().smtp_port;
    s.tls = true;
    s.user = "alice";
    s.pass = "secret1";
    return s;
}

// Copies the strings, so the result stays valid after the curl list is freed.
std::vector<std::string> list_items(curl_slist* list) {
    std::vector<std::string> out;
    for (curl_slist* p = list; p; p = p->next) out.push_back(p->data);
    return out;
}

}  // namespace

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body. The
// peers are required first because the host check reads their settings, and the do/while makes the
// macro behave as one statement.
#define QM_REQUIRE_SMTPS_465()                                                                         \
    do {                                                                                               \
        QM_REQUIRE_PEERS();                                                                            \
        if (test_peers().smtps_465_host.empty()) GTEST_SKIP() << "no sink on port 465 (needs root)"; \
    } while (0)

TEST(SmtpRecipients, SplitTrimAndBareAddresses) {
    curl_slist* list = nullptr;
    // Commas and semicolons both separate addresses, and spaces, tabs and line breaks around them
    // are dropped. The second call appends to the same list instead of starting a new one.
    build_rcpt_list(list, " a@x.test ;b@y.test,\r\n\tc@z.test \n");
    build_rcpt_list(list, "Dora Diaz <Dora@W.test>, \"Smith, John\" < j@x.test >");
    EXPECT_EQ(list_items(list), (std::vector<std::string>{"a@x.test", "b@y.test", "c@z.test", "Dora@W.test", "j@x.test"}));
    curl_slist_free_all(list);

    curl_slist* none = nullptr;
    // Separators alone add no entry, so the list pointer stays null.
    build_rcpt_list(none, " , ;\r\n ");
    EXPECT_EQ(none, nullptr);
}

TEST(SmtpRecipients, UrlByTlsAndPort) {
    MailSettings s;
    s.smtp_host = "mail.example.test";
    s.smtp_port = 465;
    EXPECT_EQ(smtp_url(s), "smtps://mail.example.test:465");
    s.smtp_port = 587;
    EXPECT_EQ(smtp_url(s), "smtp://mail.example.test:587");
    s.smtp_port = 465;
    s.tls = false;
    EXPECT_EQ(smtp_url(s), "smtp://mail.example.test:465");
}

TEST(SmtpRecipients, ReadCallbackStreamsTheMessage) {
    std::string message = "0123456789";
    UploadCursor cursor{&message, 0};
    // The buffer is smaller than the message, so ten bytes arrive as 4, 4 and 2, and the next call
    // returns 0 to end the loop. The cursor keeps the position between calls and points at the
    // message, which must outlive it.
    char buf[4];
    std::string out;
    size_t n;
    while ((n = smtp_read_callback(buf, 1, sizeof buf, &cursor)) > 0) out.append(buf, n);
    EXPECT_EQ(out, message);
    EXPECT_EQ(cursor.sent, 10u);
}

TEST(SmtpSend, SettingsChecksComeFirst) {
    MailSettings s = sink_settings(true);
    s.smtp_host.clear();
    EXPECT_EQ(smtp_send(s, "b@x.test", "m", ""), "Add the mailbox, and who the letter is to.");
    s = sink_settings(true);
    EXPECT_EQ(smtp_send(s, "", "m", ""), "Add the mailbox, and who the letter is to.");
    // The recipient is valid here, so the missing password is the first thing left to complain
    // about. No access token is set that could take its place.
    s.pass.clear();
    EXPECT_EQ(smtp_send(s, "b@x.test", "m", ""), "Add the mailbox password, or use Gmail login.");
    s = sink_settings(true);
    // This text is not empty but holds no address, so it passes the first check and fails only
    // once the list is built, with a different sentence.
    EXPECT_EQ(smtp_send(s, " ; , ", "m", ""), "Add who the letter is to.");
}

TEST(SmtpSend, ImplicitTlsAndStartTlsDeliverTheComposedLetter) {
    QM_REQUIRE_SMTPS_465();
    // Both ways of starting TLS must deliver the same letter; each round makes a new ID so that
    // the lookup cannot find the other round's copy.
    for (bool implicit : {true, false}) {
        std::string id = new_message_id("alice@example.test");
        // The literal is split before the "e" because a hex escape takes in every hex digit that
        // follows, and "e" is one. The file content and the letter body both contain a line with a
        // single dot, which would end SMTP DATA early if sent without dot-stuffing.
        std::vector<OutgoingFile> files = {{"Gr\xc3\xbc\xc3\x9f" "e.pdf", "application/pdf", "%PDF-1.4\n.\n..\nend"}};
        std::string message = compose_message("alice@example.test", "Bob Brown <bob@example.test>; carol@example.test",
                                              "Gr\xc3\xbc\xc3\x9f" "e", id, "", ".\r\nA line with a dot.\r\n.\r\n",
                                              "\"Dora, D\" <dora@example.test>", &files);
        ASSERT_FALSE(message.empty());
        EXPECT_EQ(smtp_send(sink_settings(implicit), "Bob Brown <bob@example.test>; carol@example.test", message,
                            "\"Dora, D\" <dora@example.test>"),
                  "");
        // The sink stores its own X- headers ahead of the letter. The last check therefore
        // searches for the line break before From: and skips its two bytes, to compare from the
        // first byte of the composed message.
        std::string eml = received_with(id);
        ASSERT_FALSE(eml.empty()) << "implicit " << implicit;
        // The envelope holds bare addresses from both the To and the copy field, without display
        // names; the comma in "Dora, D" adds no recipient.
        EXPECT_EQ(header_of(eml, "X-Rcpt-To"), "bob@example.test,carol@example.test,dora@example.test");
        // The envelope sender is the login name from the settings, not the From address in the
        // letter.
        EXPECT_EQ(header_of(eml, "X-Mail-From"), "alice");
        EXPECT_EQ(header_of(eml, "X-Auth"), "password");
        // the server got the message byte for byte (dot-stuffing undone)
        EXPECT_EQ(eml.substr(eml.find("\r\nFrom: ") + 2), message);
    }
}

TEST(SmtpSend, TokenWinsOverPassword) {
    QM_REQUIRE_SMTPS_465();
    MailSettings s = sink_settings(true);
    s.access_token = "good-token-alice";
    // With a wrong password, only the token can make this login succeed.
    s.pass = "wrong";
    std::string id = new_message_id("alice@example.test");
    std::string message = compose_message("alice", "bob@example.test", "token", id, "", "hi", "", nullptr);
    EXPECT_EQ(smtp_send(s, "bob@example.test", message, ""), "");
    EXPECT_EQ(header_of(received_with(id), "X-Auth"), "XOAUTH2");

    // Now the roles are swapped: the password is right but the token is not, and the send must
    // fail instead of falling back to the password.
    s.access_token = "stale-token";
    s.pass = "secret1";
    EXPECT_NE(smtp_send(s, "bob@example.test", message, ""), "");
}

TEST(SmtpSend, RefusalsComeInLibcurlsWords) {
    QM_REQUIRE_PEERS();
    MailSettings s = sink_settings(false);
    s.pass = "wrong";
    std::string e = smtp_send(s, "bob@example.test", "Subject: x\r\n\r\nx\r\n", "");
    EXPECT_FALSE(e.empty());
    // TLS off never asks for STARTTLS, and this listener insists on it
    s = sink_settings(false);
    s.tls = false;
    EXPECT_FALSE(smtp_send(s, "bob@example.test", "Subject: x\r\n\r\nx\r\n", "").empty());
    // nobody listening
    s = sink_settings(true);
    s.smtp_port = test_peers().https_port + 7;
    EXPECT_FALSE(smtp_send(s, "bob@example.test", "x", "").empty());
}

TEST(SmtpSize, TheAnnouncedLimitIsReadAndNamed) {
    EXPECT_EQ(announced_size_limit("220 hi\r\n250-mail.test\r\n250-SIZE 10240000\r\n250 8BITMIME\r\n"), 10240000u);
    EXPECT_EQ(announced_size_limit("250-x\r\n250 size 4096\r\n"), 4096u);
    // SIZE without a number announces no limit; a look-alike keyword is not SIZE
    EXPECT_EQ(announced_size_limit("250-x\r\n250-SIZE\r\n250 OK\r\n"), 0u);
    EXPECT_EQ(announced_size_limit("250-SIZES 99\r\n250 OK\r\n"), 0u);
    // Only the 250 lines count, so a SIZE in the 220 greeting is ignored and the result is 0,
    // meaning no known limit.
    EXPECT_EQ(announced_size_limit("220 SIZE 99\r\n"), 0u);
    EXPECT_EQ(too_large_sentence(5000, 4096),
              "The letter is 5000 bytes; this mail server takes at most 4096 bytes. Nothing was sent.");
    // A letter of exactly the limit still fits, and a limit of 0 means none was announced, so
    // neither gives a sentence.
    EXPECT_EQ(too_large_sentence(4096, 4096), "");
    EXPECT_EQ(too_large_sentence(5000, 0), "");
}

TEST(SmtpSize, ALetterOverTheServersLimitIsRefusedWithBothSizes) {
    QM_REQUIRE_PEERS();
    MailSettings s = sink_settings(false);
    s.smtp_port = test_peers().smtp_small_port;
    uint64_t limit = 0;
    // The login check also hands back the announced limit through its optional second argument.
    EXPECT_EQ(smtp_login_check(s, &limit), "");
    EXPECT_EQ(limit, 4096u);
    const std::string id = new_message_id("alice@example.test");
    // The 6000-byte body alone exceeds 4096; the sentence must name the size of the whole composed
    // message, headers included.
    const std::string big = compose_message("alice", "bob@example.test", "big", id, "", std::string(6000, 'x'), "", nullptr);
    EXPECT_EQ(smtp_send(s, "bob@example.test", big, ""), too_large_sentence(big.size(), 4096));
    EXPECT_EQ(received_with(id), "");
    // Reuses the same ID, so this send has to come after the check that nothing arrived under it.
    const std::string small = compose_message("alice", "bob@example.test", "small", id, "", "hi", "", nullptr);
    EXPECT_EQ(smtp_send(s, "bob@example.test", small, ""), "");
}

TEST(SmtpSend, AServerThatStopsAnsweringEndsInAPlainSentence) {
    QM_REQUIRE_PEERS();
    // Shortened so the test waits about two seconds. A failed EXPECT does not leave the function,
    // so the reset below still runs.
    smtp_stall_limit_s = 2;
    MailSettings s = sink_settings(false);
    EXPECT_EQ(smtp_send(s, "silent@example.test", "Subject: x\r\n\r\nx\r\n", ""), kSmtpTookTooLong);
    smtp_stall_limit_s = 40;
}

namespace {

// The scripted peer, which picks how it reads DATA by the recipient.
MailSettings scripted_smtp() {
    MailSettings s;
    s.smtp_host = "127.0.0.1";
    s.smtp_port = test_peers().scripted_smtp_port;
    s.tls = false;  // plain SMTP is allowed to this computer only
    s.user = "alice";
    s.pass = "secret1";
    return s;
}

// A letter of `bytes` bytes, more than the kernel buffers of both ends hold, so the sender keeps
// writing for as long as the peer reads.
std::string large_letter(size_t bytes) {
    std::string m = "From: alice@example.test\r\nSubject: large\r\n\r\n";
    // Each line is 76 bytes with its CRLF. Whole lines are added until the size is reached, so the
    // letter can exceed the request by up to 75 bytes and always ends in a line break.
    const std::string line = std::string(74, 'x') + "\r\n";
    while (m.size() < bytes) m += line;
    return m;
}

}  // namespace

TEST(SmtpSend, ALetterGoesOutSlowlyForLongerThanTheStallLimitWhileBytesMove) {
    QM_REQUIRE_PEERS();
    // The limit is well below the five seconds the transfer takes, so success shows that it
    // measures time without progress.
    smtp_stall_limit_s = 2;
    const auto started = std::chrono::steady_clock::now();
    // the peer reads a few kB at a time for five seconds, then answers only once the whole letter is in
    EXPECT_EQ(smtp_send(scripted_smtp(), "trickle@example.test", large_letter(size_t(12) << 20), ""), "");
    const auto took = std::chrono::steady_clock::now() - started;
    smtp_stall_limit_s = 40;
    EXPECT_GT(took, std::chrono::seconds(4));  // longer than twice the limit: no total may end it
}

TEST(SmtpSend, APeerThatStopsReadingMidDataEndsInThePlainTimeOutSentence) {
    QM_REQUIRE_PEERS();
    smtp_stall_limit_s = 2;
    // The same 12 MiB letter as in the slow test, but here the peer stops reading, so the upload
    // itself stalls and must end with the same sentence as a missing reply.
    EXPECT_EQ(smtp_send(scripted_smtp(), "stops@example.test", large_letter(size_t(12) << 20), ""), kSmtpTookTooLong);
    smtp_stall_limit_s = 40;
}

TEST(SmtpLoginCheck, ProbesWithoutDelivering) {
    QM_REQUIRE_SMTPS_465();
    MailSettings s = sink_settings(true);
    s.user = "alice";
    EXPECT_EQ(smtp_login_check(s), "");
    s = sink_settings(false);
    EXPECT_EQ(smtp_login_check(s), "");
    s.pass = "wrong";
    EXPECT_NE(smtp_login_check(s), "");
    s.smtp_host.clear();
    EXPECT_EQ(smtp_login_check(s), "Add the outgoing host.");
    // the probes wrote to alice herself; the sink never got a message for her
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // With an error code, a folder that cannot be opened yields an end iterator instead of an
    // exception, and the loop does not run.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(test_peers().smtp_out, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        // getline removes the \n but leaves the \r, and binary mode keeps it on every platform.
        // The second line of a stored letter is expected to be the recipient header.
        EXPECT_NE(second, "X-Rcpt-To: alice\r") << entry.path();
    }
}

namespace {

// One set of credentials serves both servers, so a test that changes the password or token affects
// the incoming and the outgoing login alike.
MailSettings alice_everywhere() {
    MailSettings s = dovecot();
    s.smtp_host = "localhost";
    s.smtp_port = test_peers().smtp_port;
    return s;
}

}  // namespace

TEST(AccountCheck, CountWording) {
    EXPECT_EQ(inbox_count_text("* STATUS INBOX (MESSAGES 1)\r\n"), "Inbox has 1 letter");
    EXPECT_EQ(inbox_count_text("* STATUS INBOX (MESSAGES 0)\r\n"), "Inbox has 0 letters");
    EXPECT_EQ(inbox_count_text("* STATUS INBOX (MESSAGES 2500)\r\n"), "Inbox has 2500 letters");
    // A reply without a number still counts as a successful login; only the count is left out of
    // the text.
    EXPECT_EQ(inbox_count_text("* STATUS INBOX (MESSAGES)\r\n"), "Inbox signed in");
    EXPECT_EQ(inbox_count_text(""), "Inbox signed in");
}

TEST(AccountCheck, BothLoginsWithPasswordOrToken) {
    QM_REQUIRE_PEERS();
    EXPECT_EQ(test_mail_account(alice_everywhere()), "Signed in. Inbox has 3 letters. Outgoing server accepted the login.");
    MailSettings token = alice_everywhere();
    // Without a password, the token has to carry both logins.
    token.pass.clear();
    token.access_token = "good-token-alice";
    EXPECT_EQ(test_mail_account(token), "Signed in. Inbox has 3 letters. Outgoing server accepted the login.");
}

TEST(AccountCheck, FailuresNameTheirSide) {
    QM_REQUIRE_PEERS();
    MailSettings s = alice_everywhere();
    s.pass = "wrong";
    MailAccountCheck check = check_mail_account(s);
    std::string e = check.text;
    EXPECT_FALSE(check.signed_in);
    // Searching with rfind from position 0 tests for a prefix. The text must not mention the
    // outgoing side when the incoming login fails.
    EXPECT_EQ(e.rfind("Incoming: ", 0), 0u) << e;
    EXPECT_EQ(e.find("Outgoing"), std::string::npos);

    s = alice_everywhere();
    s.smtp_host.clear();
    check = check_mail_account(s);
    EXPECT_TRUE(check.signed_in) << "the incoming half passed, so the settings are kept";
    // signed_in reflects the incoming half alone, and the leading "Signed in." appears only when
    // both halves pass.
    EXPECT_EQ(check.text, "Inbox has 3 letters. Outgoing: Add the outgoing host.");
    s = alice_everywhere();
    s.smtp_port = test_peers().https_port + 7;  // nobody there
    e = test_mail_account(s);
    EXPECT_EQ(e.rfind("Inbox has 3 letters. Outgoing: ", 0), 0u) << e;
}
