/*
 * Exercises filing a sent letter into an IMAP mailbox, from parsing the UID out of the server's
 * reply to uploading the text and picking the folder. Functions that talk to a server return an
 * error sentence, where an empty string means success, and report the UID through a pointer that
 * may be null. Tests that need a server call QM_REQUIRE_PEERS before connecting. Where a UID
 * variable is filled beforehand, the old value shows whether the call really overwrote it.
 */
#include "mail/sent_copy.h"

#include "crafted_peers.h"
#include "mail/mail_test_hooks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

TEST(SentCopy, AppendUidResponseCode) {
    EXPECT_EQ(parse_appenduid("pn3 OK [APPENDUID 38505 3955] APPEND completed\r\n"), "3955");
    EXPECT_EQ(parse_appenduid("pn3 OK APPEND completed\r\n"), "");
    EXPECT_EQ(parse_appenduid("pn3 OK [APPENDUID 38505] done"), "");
    // The match is strict: a doubled space or a lower-case keyword yields no UID, just as a
    // missing number does.
    EXPECT_EQ(parse_appenduid("pn3 OK [APPENDUID 38505  12] done"), "");
    EXPECT_EQ(parse_appenduid("pn3 OK [appenduid 1 2] done"), "");
    EXPECT_EQ(parse_appenduid("pn3 OK [APPENDUID 1 7]"), "7");
}

TEST(SentCopy, AppendsTheSameTextSeenAndReadsItsUid) {
    QM_REQUIRE_PEERS();
    std::string id = "<sentcopy" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "@example.test>";
    // The body holds lines shaped like a server continuation and a tagged OK. They must travel as
    // plain message bytes.
    std::string message = "From: dora@example.test\r\nTo: bob@example.test\r\nSubject: kept\r\nMessage-ID: " + id +
                          "\r\n\r\nLine one\r\n+ a line that looks like a continuation\r\npn1 OK not a tag\r\n";
    std::string uid = "junk";
    ASSERT_EQ(append_sent_copy(crafted_mailbox(), message, &uid), "");
    ASSERT_FALSE(uid.empty());
    EXPECT_EQ(uid.find_first_not_of("0123456789"), std::string::npos);

    ImapSession s;
    ASSERT_EQ(imap_open(crafted_mailbox(), s), "");
    std::string reply;
    ASSERT_EQ(imap_command(s, "SELECT Sent", reply), "");
    // BODY.PEEK[] reads without setting \Seen, so finding the flag below proves that the append
    // set it.
    ASSERT_EQ(imap_command(s, "UID FETCH " + uid + " (FLAGS BODY.PEEK[])", reply), "");
    EXPECT_NE(reply.find("\\Seen"), std::string::npos);
    EXPECT_NE(reply.find("{" + std::to_string(message.size()) + "}\r\n" + message), std::string::npos);
    close_imap_session(s);
}

TEST(SentCopy, FolderNamesAreQuotedAndRefusalsReported) {
    QM_REQUIRE_PEERS();
    MailSettings own = own_mailbox();
    // an empty mailbox has no Sent folder
    EXPECT_EQ(append_sent_copy(own, "Subject: x\r\n\r\nx\r\n", nullptr), "This mailbox has no Sent folder.");

    ImapSession s;
    ASSERT_EQ(imap_open(own, s), "");
    std::string reply;
    const std::string odd = "Odd \"name\" \\ here";
    // The result is ignored because the folder may already exist; the append that follows shows
    // whether it is usable.
    imap_command(s, "CREATE " + quote_mailbox(odd), reply);
    std::string uid;
    EXPECT_EQ(imap_append(s, odd, "Subject: odd\r\n\r\nodd\r\n", &uid), "");
    EXPECT_FALSE(uid.empty());
    // refused at once, before the message is asked for; the session stays usable
    std::string err = imap_append(s, "No Such Folder", "Subject: lost\r\n\r\nlost\r\n", &uid);
    // CREATE, the two appends and NOOP use tags pn1 to pn4, so this refusal carries pn3 and the
    // counter ends at 4.
    EXPECT_EQ(err.substr(0, 7), "pn3 NO ") << err;
    EXPECT_LE(err.size(), 180u);
    EXPECT_TRUE(uid.empty());
    EXPECT_EQ(imap_command(s, "NOOP", reply), "");
    EXPECT_EQ(s.tag_counter, 4);
    close_imap_session(s);
}

TEST(SentCopy, NothingIsOpenedForAnEmptyLetterAndLoginErrorsPassThrough) {
    // The :: is needed because the new variable already hides the function of the same name in its
    // own initialiser.
    MailSettings nowhere = ::nowhere();
    EXPECT_EQ(append_sent_copy(nowhere, "", nullptr), "The letter was empty.");
    QM_REQUIRE_PEERS();
    EXPECT_FALSE(append_sent_copy(dovecot("dora", "wrong"), "Subject: x\r\n\r\nx\r\n", nullptr).empty());
}

TEST(SentCopy, ExactCommandAndAnOkWithoutUid) {
    QM_REQUIRE_PEERS();
    // the scripted peer lists "Sent" first and "Sent Items" with \Sent, and answers APPEND with a bare OK
    MailSettings peer = scripted_imap("sentfirst");
    const std::string message = "Subject: logged\r\n\r\nbody line\r\n";
    std::string uid = "stale";
    ASSERT_EQ(append_sent_copy(peer, message, &uid), "");
    EXPECT_EQ(uid, "");
    // the log keeps the command's bytes line by line; compare without the CRs
    std::string log, expected = "APPEND \"Sent Items\" (\\Seen) {" + std::to_string(message.size()) + "}\n" + message + "\n";
    for (const std::string& line : scripted_log(peer)) log += line + "\n";
    // The announced size is 30 and counts the CRs, although they are removed from both texts here.
    for (std::string* text : {&log, &expected}) text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    EXPECT_NE(log.find(expected), std::string::npos)
        << log;
}

TEST(SentCopy, TheStatusWordDecidesAndAFailedListIsNoMissingFolder) {
    QM_REQUIRE_PEERS();
    // " OK" later in a NO line is no success
    EXPECT_EQ(append_sent_copy(scripted_imap("appendno"), "Subject: x\r\n\r\nx\r\n", nullptr),
              "pn2 NO [OVERQUOTA] quota is not OK\r\n");
    EXPECT_EQ(append_sent_copy(scripted_imap("nolist"), "Subject: x\r\n\r\nx\r\n", nullptr),
              "pn2 NO [UNAVAILABLE] folder list is not OK now\r\n");
    // This limit is global, so it is put back below for later tests.
    imap_stall_limit_ms = 1500;
    EXPECT_EQ(append_sent_copy(scripted_imap("stalllist"), "Subject: x\r\n\r\nx\r\n", nullptr),
              "The mailbox took too long.");
    imap_stall_limit_ms = 40000;
}
