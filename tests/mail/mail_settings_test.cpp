/*
 * Checks the rules a mail login rests on before any server is involved: how addresses are
 * compared, how header values are kept to one line, and what a settings object copies from the
 * active account's globals and wipes when it is destroyed. It also follows the stored UIDVALIDITY
 * numbers per folder and the refusal to send a login without TLS to a host that is not loopback.
 * Tests that touch the globals hold state_mutex for their whole length and set what they read
 * first.
 */
#include "mail/mail_settings.h"

#include "core/app_state.h"
#include "mail/account_check.h"
#include "mail/imap_session.h"
#include "mail/smtp.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

TEST(MailSettings, AddressHelpers) {
    struct Bare {
        std::string in, out;
    } bare[] = {{"Bob Baker <Bob.Baker@Example.TEST>", "bob.baker@example.test"},
                {"ALICE@EXAMPLE.TEST", "alice@example.test"},
                {"a > b <C@D>", "a > b <c@d>"},
                {"<  x@y  >", "  x@y  "},
                {"\xC3\x89lise <E@x>", "e@x"}};
    for (const auto& c : bare) EXPECT_EQ(bare_address(c.in), c.out) << c.in;

    // An address at the end of the text wins over the words before it, while text without an
    // address stays whole. Trimming is not the same at both ends: a trailing CR LF goes, a leading
    // CR stays.
    struct Norm {
        std::string in, out;
    } norm[] = {{"Bob   bob@example.test", "bob@example.test"},
                {"two words", "two words"},
                {"x@y\r\n", "x@y"},
                {"\rx@y", "\rx@y"},
                {" \tA@B \t", "a@b"},
                {"", ""}};
    for (const auto& c : norm) EXPECT_EQ(normalize_address(c.in), c.out) << c.in;

    // The list holds an empty entry on purpose: a blank or all-space address would equal it after
    // normalizing, yet must not count as listed.
    std::vector<std::string> list = {"", "bob@example.test"};
    EXPECT_TRUE(address_in_list("Bob <BOB@example.test>", list));
    EXPECT_FALSE(address_in_list("", list));
    EXPECT_FALSE(address_in_list("   ", list));
    EXPECT_FALSE(address_in_list("carol@example.test", list));
}

TEST(MailSettings, ACopyWipesItsSecretsWhenItGoes) {
    // short secrets live inside the object itself, so its storage shows what is left behind
    alignas(MailSettings) unsigned char storage[sizeof(MailSettings)];
    // Placement new puts the object into a buffer the test owns, so the bytes can still be looked
    // at after the object is gone.
    auto* s = new (storage) MailSettings;
    s->pass = "hunter2pw";
    s->access_token = "ya29tok";
    {
        MailSettings copy = *s;  // a job's copy goes its own way and is wiped too
        EXPECT_EQ(copy.pass, "hunter2pw");
    }
    // Called by hand because an object made with placement new has no delete to run its
    // destructor.
    s->~MailSettings();
    // The size is passed because the bytes hold zeros, and a plain C string would end at the first
    // one.
    const std::string left(reinterpret_cast<const char*>(storage), sizeof storage);
    EXPECT_EQ(left.find("hunter2pw"), std::string::npos);
    EXPECT_EQ(left.find("ya29tok"), std::string::npos);
}

TEST(MailSettings, FlattensHeaderValues) {
    // CR and LF each become a space, hence the two spaces: the text after them stays in the same
    // header and cannot begin a Bcc line of its own.
    EXPECT_EQ(flatten_header_value("a\r\nBcc: x@y"), "a  Bcc: x@y");
    EXPECT_EQ(flatten_header_value("\tvalue\t"), "value");
    // The length 4 keeps the NUL inside the string. NUL and DEL both turn into spaces, and the one
    // at the end is then trimmed.
    EXPECT_EQ(flatten_header_value(std::string("a\0b\x7f", 4)), "a b");
    EXPECT_EQ(flatten_header_value("\r\n"), "");
}

TEST(MailSettings, SnapshotOfTheActiveAccount) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    imap_host = "imap.example.test";
    // Ports of 0 and -1 stand for "not set" and come out as the TLS defaults, 993 and 465; the 143
    // set further down is kept as given.
    imap_port = 0;
    smtp_host = "smtp.example.test";
    smtp_port = -1;
    tls = false;
    user = "a@example.test";
    pass = "pw";
    access_token = "stored-token";
    use_gmail = false;
    MailSettings s = make_mail_settings();
    EXPECT_EQ(s.imap_host, "imap.example.test");
    EXPECT_EQ(s.imap_port, 993);
    EXPECT_EQ(s.smtp_port, 465);
    EXPECT_FALSE(s.tls);
    EXPECT_EQ(s.user, "a@example.test");
    EXPECT_EQ(s.pass, "pw");
    EXPECT_EQ(s.access_token, "");  // not a Gmail sign-in: the token stays behind
    use_gmail = true;
    imap_port = 143;
    s = make_mail_settings();
    EXPECT_EQ(s.access_token, "stored-token");
    EXPECT_EQ(s.imap_port, 143);
}

TEST(MailSettings, FolderValidityOfTheActiveAccount) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    folder_validity.clear();
    // An empty folder name means INBOX, and 0 means that no number is known. What is recorded
    // under "" is therefore read back as INBOX.
    EXPECT_EQ(stored_folder_validity(""), 0u);
    EXPECT_FALSE(record_folder_validity("", 0));
    EXPECT_FALSE(record_folder_validity("", 17));  // first sight
    EXPECT_EQ(stored_folder_validity("INBOX"), 17u);
    EXPECT_FALSE(record_folder_validity("INBOX", 17));
    // True is returned just when a known number changes, 17 to 18 here. First sight and an equal
    // number give false, so a caller can take true as a sign that stored UIDs are void.
    EXPECT_TRUE(record_folder_validity("INBOX", 18));  // renumbered
    EXPECT_EQ(stored_folder_validity(""), 18u);
    EXPECT_FALSE(record_folder_validity("Sent", 5));
    // "" and "INBOX" share one entry; "Sent" is the second.
    EXPECT_EQ(folder_validity.size(), 2u);
}

}  // namespace

TEST(MailSettings, NoLoginLeavesTheMachineWithoutTls) {
    MailSettings s;
    s.imap_host = "imap.example.test";
    s.smtp_host = "smtp.example.test";
    s.user = "ann@example.test";
    s.pass = "secret";
    s.tls = false;
    ImapSession session;
    std::string answer;
    // The same sentence comes back from all four ways in, so the TLS rule cannot be passed by
    // choosing another call.
    EXPECT_EQ(imap_open(s, session), kLoginNeedsTls);
    EXPECT_EQ(imap_request(s, "NOOP", answer), kLoginNeedsTls);
    EXPECT_EQ(smtp_send(s, "bob@example.test", "Subject: x\r\n\r\nx\r\n", ""), kLoginNeedsTls);
    EXPECT_EQ(smtp_login_check(s), kLoginNeedsTls);
    // this computer's own servers may take a login in the clear (they answer nothing here)
    s.imap_host = "127.0.0.1";
    s.imap_port = 1;
    // The attempt on port 1 fails too, but with a different error: the TLS rule let it through to
    // the connection.
    EXPECT_NE(imap_open(s, session), kLoginNeedsTls);
    close_imap_session(session);

    const std::pair<const char*, bool> hosts[] = {{"localhost", true}, {"LOCALHOST", true}, {"127.0.0.1", true},
                                                  {"127.1.2.3", true}, {"::1", true},       {"[::1]", true},
                                                  {"127.0.0", false},  {"127.1.2.3.4", false}, {"127.0.0.1000", false},
                                                  {"128.0.0.1", false}, {"localhost.evil.test", false}, {"", false}};
    for (const auto& [host, loopback] : hosts) EXPECT_EQ(is_loopback_host(host), loopback) << host;
}
