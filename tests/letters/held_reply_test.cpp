// Held replies: the message texts, the automatic reply's gates and per-sender limit, the manual
// command's checks and numbering, the Gmail refresh on the way, and each sent reply read back from
// the loopback SMTP sink.
#include "letters/held_reply.h"

#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "core/state_test_util.h"
#include "letters/payment_numbers.h"
#include "mail/compose.h"
#include "support/sink_mail.h"
#include "support/test_data.h"
#include "support/test_peers.h"
#include "support/token_endpoint.h"
#include "wallet/file_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_registry.h"

#include <gtest/gtest.h>

#include <ctime>

using nlohmann::json;

namespace {

// A sign-in with a password at the loopback sink. The port is asked for at run time because the
// test peers decide it.
MailSettings sink_settings() {
    MailSettings s;
    s.smtp_host = "localhost";
    s.smtp_port = test_peers().smtp_port;
    s.tls = true;
    s.user = "alice";
    s.pass = "secret1";
    return s;
}

// A Message-ID of this test case, to find its reply in the sink.
std::string test_message_id(const std::string& what) {
    // This is null outside a running test, so the helper may be called from test bodies and SetUp
    // but not from static initialisers. The test name and the time keep a search in the sink from
    // finding another test's or an earlier run's reply. Letters within one test differ only
    // through their label.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return "<" + what + "." + info->name() + "." + std::to_string(std::time(nullptr)) + "@sender.test>";
}

// A letter that passes every gate of the automatic reply together with AutoPass: its uid 120 lies
// above the wall at 100, dmarc passed for the sender's own domain, and it is held and has an
// address and an amount. The gate test changes one of these at a time, so a new gate needs a
// passing value here.
Letter held_letter(const std::string& what) {
    Letter l = init_letter();
    l.uid = "120";
    l.message_id = test_message_id(what);
    // Written in mixed case with a display name, so the tests can see the address reduced to its
    // bare lower-case form.
    l.from = "Dora Diaz <Dora@Sender.Test>";
    l.subject = "Invoice";
    l.auth = "mx.test; dkim=pass; dmarc=pass (p=none) header.from=Sender.Test";
    l.held = true;
    l.invoice = "1TollAddressOfTheTest";
    l.invoice_index = 3;
    l.ask = 1003;
    return l;
}

// The context points to the log and the counter in the same object, so an AutoPass must not be
// copied or moved: the copy would go on writing to the first one's members.
struct AutoPass {
    std::vector<ReplyLogEntry> log;
    int sent = 0;
    AutoReplyContext context;
    AutoPass() {
        context.wall_set = true;
        context.wall_uid = 100;
        context.auto_on = true;
        context.user = "alice@mail.test";
        context.reply_text = "Hello";
        context.min_sats = 1000;
        context.settings = sink_settings();
        context.reply_log = &log;
        context.replies_sent = &sent;
    }
};

// The first empty line ends the mail headers. A mail without one gives an empty string, which
// fails the body comparisons.
std::string body_of(const std::string& eml) {
    size_t p = eml.find("\r\n\r\n");
    return p == std::string::npos ? std::string() : eml.substr(p + 4);
}

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

TEST(HeldReplyText, SubjectHeadersAndBody) {
    // Only a leading "re:" in any case counts as a reply prefix. One further inside, or "Re"
    // without its colon, still gets "Re: " in front.
    EXPECT_EQ(held_reply_subject("RE: Invoice"), "RE: Invoice");
    EXPECT_EQ(held_reply_subject("re:x"), "re:x");
    EXPECT_EQ(held_reply_subject("Fwd: re: Invoice"), "Re: Fwd: re: Invoice");
    EXPECT_EQ(held_reply_subject(""), "Re: ");
    EXPECT_EQ(held_reply_subject("Re"), "Re: Re");

    // Without a usable Message-ID no thread headers are written at all, even when the letter has
    // references of its own. The Auto-Submitted line is always there and lets other automatic
    // senders recognise the mail.
    EXPECT_EQ(held_reply_headers("", "", ""), "Auto-Submitted: auto-replied\r\n");
    EXPECT_EQ(held_reply_headers(" \r\n ", "<r@b>", ""), "Auto-Submitted: auto-replied\r\n");
    // only the identifier is carried; the rest of a hostile value is not
    EXPECT_EQ(held_reply_headers("<a@b>\r\nBcc: x@y", "", ""),
              "Auto-Submitted: auto-replied\r\nIn-Reply-To: <a@b>\r\nReferences: <a@b>\r\n");
    // the thread the held letter belongs to goes on
    EXPECT_EQ(held_reply_headers("<a@b>", "<r1@b> <r2@b>", "<r2@b>"),
              "Auto-Submitted: auto-replied\r\nIn-Reply-To: <a@b>\r\nReferences: <r1@b>\r\n <r2@b>\r\n <a@b>\r\n");

    // The payment name has a line only when it is set. With an empty reply text the blank lines
    // stay, so the payment request keeps its form.
    EXPECT_EQ(held_reply_body("Hello", 1003, "A", ""), "Hello\r\n\r\nThis email is waiting.\r\nPay 1003 sats to A\r\n");
    EXPECT_EQ(held_reply_body("", 5, "A", "ann@house.test"),
              "\r\n\r\nThis email is waiting.\r\nPay 5 sats to A\r\nPayment name: ann@house.test\r\n");
}

TEST(HeldReplyAuto, SendsTheRequestReadBackFromTheSink) {
    // Skips or stops here when the test peers are not running, since the reply is read back from
    // their sink.
    QM_REQUIRE_PEERS();
    AutoPass run;
    run.context.pay_name = "ann@house.test";
    Letter l = held_letter("auto");
    // a subject that tries to start header lines of its own
    l.subject = "Hi\r\nBcc: victim@else.test\r\n\r\nforged body";
    // the held letter answers an earlier one: the reply stays in that thread
    l.references = "<first@else.test>";
    // Sends within the call, so the flag, the counter and the log can be checked directly
    // afterwards.
    send_auto_held_reply(run.context, l);
    EXPECT_TRUE(l.replied);
    EXPECT_EQ(run.sent, 1);
    ASSERT_EQ(run.log.size(), 1u);
    // The log keeps the bare address in lower case. The daily limit compares these entries, so a
    // sender cannot start a new count by changing the case.
    EXPECT_EQ(run.log[0].who, "dora@sender.test");
    EXPECT_NEAR(static_cast<double>(run.log[0].ts), static_cast<double>(now()), 5);

    std::string eml = received_with("In-Reply-To: " + l.message_id);
    ASSERT_FALSE(eml.empty());
    EXPECT_EQ(header_of(eml, "X-Rcpt-To"), "dora@sender.test");
    EXPECT_EQ(header_of(eml, "To"), "dora@sender.test");
    EXPECT_EQ(header_of(eml, "From"), "alice@mail.test");
    // Each CR and each LF became one space: two after "Hi" and four before "forged body". The
    // injected text stays inside the subject and starts no header line.
    EXPECT_EQ(header_of(eml, "Subject"), "Re: Hi  Bcc: victim@else.test    forged body");
    EXPECT_EQ(header_of(eml, "Bcc"), "");
    EXPECT_EQ(header_of(eml, "Auto-Submitted"), "auto-replied");
    EXPECT_EQ(header_of(eml, "In-Reply-To"), l.message_id);
    // Checked in the raw mail because the line break matters: the earlier reference comes first,
    // and the held letter's id follows on a folded line.
    EXPECT_NE(eml.find("References: <first@else.test>\r\n " + l.message_id + "\r\n"), std::string::npos);
    EXPECT_EQ(header_of(eml, "Cc"), "");
    // The domain of the new Message-ID comes from the mailbox user's address.
    EXPECT_NE(header_of(eml, "Message-ID").find("@mail.test>"), std::string::npos);
    EXPECT_EQ(body_of(eml),
              "Hello\r\n\r\nThis email is waiting.\r\nPay 1003 sats to 1TollAddressOfTheTest\r\n"
              "Payment name: ann@house.test\r\n");
}

TEST(HeldReplyAuto, GatesThatHoldTheReplyBack) {
    // The sink is needed even though nothing should arrive. Without it a reply that slipped past a
    // gate would fail to send, which also leaves everything unchanged, and the test would pass
    // wrongly.
    QM_REQUIRE_PEERS();
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture and may touch only the context
        // and the letter they are given.
        void (*change)(AutoReplyContext&, Letter&);
    } rows[] = {
        {"no wall", [](AutoReplyContext& c, Letter&) { c.wall_set = false; }},
        {"wall set in this pass", [](AutoReplyContext& c, Letter&) { c.wall_just_set = true; }},
        {"uid at the wall", [](AutoReplyContext&, Letter& l) { l.uid = "100"; }},
        {"no uid", [](AutoReplyContext&, Letter& l) { l.uid = ""; }},
        {"uid 0", [](AutoReplyContext& c, Letter& l) { c.wall_uid = 0; l.uid = "000"; }},
        {"not held", [](AutoReplyContext&, Letter& l) { l.held = false; }},
        {"replied", [](AutoReplyContext&, Letter& l) { l.replied = true; }},
        {"automatic reply off", [](AutoReplyContext& c, Letter&) { c.auto_on = false; }},
        {"no dmarc pass", [](AutoReplyContext&, Letter& l) { l.auth = "mx.test; dmarc=fail"; }},
        {"dmarc=pass only in a comment", [](AutoReplyContext&, Letter& l) {
             // The comment in parentheses contains the words dmarc=pass, so a plain text search
             // would let this letter through. Only the result outside it counts.
             l.auth = "mx.test; dmarc=fail (arc says dmarc=pass) header.from=sender.test";
         }},
        {"auto-submitted letter", [](AutoReplyContext&, Letter& l) { l.auto_submitted = "auto-replied"; }},
        {"list letter", [](AutoReplyContext&, Letter& l) { l.precedence = "bulk"; }},
        {"the user's own letter", [](AutoReplyContext& c, Letter&) { c.user = "DORA@sender.test"; }},
        {"no-reply sender", [](AutoReplyContext&, Letter& l) { l.from = "<noreply@sender.test>"; }},
        {"not invoiced", [](AutoReplyContext&, Letter& l) { l.invoice.clear(); }},
    };
    for (const Row& r : rows) {
        // A new context and letter for each row, so exactly one gate is closed at a time.
        AutoPass run;
        Letter l = held_letter("gate");
        bool was_replied = false;
        r.change(run.context, l);
        // Read after the change, because the "replied" row sets the flag itself. A closed gate
        // must leave the flag as it found it, so the letter can still be answered once the gate
        // opens.
        was_replied = l.replied;
        send_auto_held_reply(run.context, l);
        EXPECT_EQ(l.replied, was_replied) << r.what;
        EXPECT_EQ(run.sent, 0) << r.what;
        EXPECT_TRUE(run.log.empty()) << r.what;
    }
}

TEST(HeldReplyAuto, ThreeRepliesPerSenderADay) {
    QM_REQUIRE_PEERS();
    AutoPass run;
    // Of dora's three entries, those 100 and 86,000 seconds old lie within the day of 86,400
    // seconds and the one 90,000 seconds old does not. The entry for the other sender must not
    // count against her.
    run.log = {{"dora@sender.test", now() - 100}, {"other@sender.test", now()}, {"dora@sender.test", now() - 86000},
                {"dora@sender.test", now() - 90000}};
    Letter l = held_letter("limit");
    send_auto_held_reply(run.context, l);
    // two recent replies leave room for a third
    EXPECT_TRUE(l.replied);
    EXPECT_EQ(run.sent, 1);
    ASSERT_FALSE(received_with("In-Reply-To: " + l.message_id).empty());

    // The reply just sent is the third within a day, so this one is over the limit.
    Letter fourth = held_letter("limit-fourth");
    send_auto_held_reply(run.context, fourth);
    EXPECT_TRUE(fourth.replied) << "given up for good";
    EXPECT_EQ(run.sent, 1);
    // Four entries at the start plus the one reply sent. The refused letter adds no entry, and the
    // entry older than a day has not been removed.
    EXPECT_EQ(run.log.size(), 5u);

    // two days later the sender's old replies no longer count
    for (ReplyLogEntry& e : run.log) e.ts -= 2 * 86400;
    Letter later = held_letter("limit-later");
    send_auto_held_reply(run.context, later);
    EXPECT_TRUE(later.replied);
    // The limit looks at the age of the entries and not at their number, so the five old ones
    // leave room again.
    EXPECT_EQ(run.sent, 2);
}

TEST(HeldReplyAuto, FailedSendChangesNothing) {
    AutoPass run;
    // Port 1 on the local machine stands for a server that refuses the connection, so this test
    // needs no peers.
    run.context.settings.smtp_host = "127.0.0.1";
    run.context.settings.smtp_port = 1;
    run.context.settings.tls = false;
    Letter l = held_letter("refused");
    send_auto_held_reply(run.context, l);
    // Unlike a letter over the daily limit, this one stays unanswered, so a later pass can try
    // again. The log and the counter must not charge the sender for a mail that never left.
    EXPECT_FALSE(l.replied);
    EXPECT_EQ(run.sent, 0);
    EXPECT_TRUE(run.log.empty());
}

namespace {

// The manual command on a fresh state: the sink's mailbox signed in, one held letter selected.
class ManualReply : public testing::Test {
  protected:
    // Constructed before SetUp runs and destroyed after TearDown, so the globals set in both
    // belong to this test's own state.
    FreshStateRoot state;
    int window = 0;  // stands for the main window; the native build posts nothing to it
    // The members are the window, the box and the selected row: box 1 and the first letter.
    HeldReplyView view{&window, 1, 0};
    void SetUp() override {
        // Cleared here and in TearDown. A test that starts a reply leaves the flag true, because
        // the worker's result is never delivered to a real window, and the next test would be
        // refused silently.
        held_reply_busy = false;
        user = "alice";
        pass = "secret1";
        smtp_host = "localhost";
        smtp_port = test_peers().smtp_port;
        reply = "Please pay.";
        // Differs from the 1000 of the automatic tests, so an amount worked out from the wrong
        // source shows in the mail.
        min_sats = 2000;
        live_letters.push_back(held_letter("manual"));
        // Takes the address, number and amount off again, so the manual command has to give them
        // itself or refuse.
        live_letters[0].invoice.clear();
        live_letters[0].invoice_index = 0;
        live_letters[0].ask = 0;
    }
    void TearDown() override {
        held_reply_busy = false;
        // Removes the wallet that bind_test_wallet bound, since this global would otherwise carry
        // the toll address into the next test.
        tw_vorn = TwVornSession{};
    }
    // Binds the fixed-paths HD wallet, so the toll address is its m/44'/236'/3'/0/0.
    std::string bind_test_wallet() {
        json paths = read_test_json("wallet/hd_fixed_paths.json");
        std::string path = wallet_file_path("w1");
        make_folders(parent_folder(path));
        // The wallet is loaded from disk, so the file and its folder must exist before the id is
        // bound below.
        EXPECT_TRUE(write_file_text(path, json{{"mnemonic", paths["mnemonic"]}, {"version", 2}}.dump()));
        tw_vorn.bound_wallet_id = "w1";
        // Takes the expected address from the recorded derivation paths, not from the code under
        // test. If the path is not listed the result is empty, and the caller asserts against
        // that.
        for (const json& k : paths["paths"])
            if (k["path"] == "m/44'/236'/3'/0/0") return k["address"].get<std::string>();
        return {};
    }
};

}  // namespace

TEST_F(ManualReply, SilentRefusals) {
    struct Row {
        const char* what;
        void (*change)(HeldReplyView&, Letter&);
    } rows[] = {
        {"a reply on its way", [](HeldReplyView&, Letter&) { held_reply_busy = true; }},
        {"no main window", [](HeldReplyView& v, Letter&) { v.main_window = nullptr; }},
        {"Skrit mode", [](HeldReplyView&, Letter&) { skrit_mode = true; }},
        {"another box", [](HeldReplyView& v, Letter&) { v.box = 0; }},
        {"no selection", [](HeldReplyView& v, Letter&) { v.selected = -1; }},
        {"selection past the list", [](HeldReplyView& v, Letter&) { v.selected = 1; }},
        {"Skrit letter", [](HeldReplyView&, Letter& l) { l.folder = "skrit"; }},
        {"sent copy", [](HeldReplyView&, Letter& l) { l.sent_copy = true; }},
        {"outgoing", [](HeldReplyView&, Letter& l) { l.outgoing = true; }},
    };
    for (const Row& r : rows) {
        // Each row works on a copy of the view, but the letter and the mode flags it changes are
        // global, so they are put back by hand at the end of the loop.
        HeldReplyView v = view;
        Letter saved = live_letters[0];
        r.change(v, live_letters[0]);
        // Taken after the change, because the first row sets the flag. A refusal must neither
        // clear the flag of a reply on its way nor leave it set when nothing was started.
        bool busy = held_reply_busy;
        EXPECT_EQ(send_held_reply(v), "") << r.what;
        EXPECT_EQ(held_reply_busy, busy) << r.what;
        live_letters[0] = saved;
        held_reply_busy = false;
        skrit_mode = false;
    }
    // None of the refusals may use up a payment number.
    EXPECT_EQ(next_invoice, 1u);
}

TEST_F(ManualReply, SentencesThatStopIt) {
    // An automatic mail address is refused before the toll is looked at: no wallet is bound here
    // either, yet the sentence is about the letter.
    live_letters[0].from = "mailer-daemon@sender.test";
    EXPECT_EQ(send_held_reply(view), "This letter cannot take the held reply.");
    live_letters[0].from = "dora@sender.test";
    // the wallet is not ready and the letter names no address
    EXPECT_EQ(send_held_reply(view), "Set the email toll before sending the held reply.");
    live_letters[0].invoice = "1OlderTollAddress";
    // The letter now has an address, but with a minimum of 0 there is no amount to ask for, so the
    // same sentence appears.
    min_sats = 0;
    EXPECT_EQ(send_held_reply(view), "Set the email toll before sending the held reply.");
    // The minimum is still 0 at this point, so this also fixes the order: the open mailbox is
    // checked before the toll.
    user.clear();
    EXPECT_EQ(send_held_reply(view), "No mailbox is open.");
    // After the refusals with a sentence the command must also be free again and the letter still
    // without a number.
    EXPECT_FALSE(held_reply_busy);
    EXPECT_EQ(live_letters[0].invoice_index, 0u);
}

TEST_F(ManualReply, AWorkerThatCannotStartIsReportedAndLeavesNoReplyOnItsWay) {
    live_letters[0].invoice = "1OlderTollAddress";
    live_letters[0].invoice_index = 7;
    // Makes the start of the worker thread fail. The failure has to be caught inside the command,
    // since an exception leaving it would reach the window code.
    thread_starts_fail = true;
    std::string said;
    EXPECT_NO_THROW(said = send_held_reply(view));
    // Switched back before the checks, so that the hook does not stay on for later tests.
    thread_starts_fail = false;
    EXPECT_EQ(said, "The held reply could not start.");
    // the next press may try again
    EXPECT_FALSE(held_reply_busy);
    // Nothing was sent, so the letter must not look answered.
    EXPECT_FALSE(live_letters[0].replied);
}

TEST_F(ManualReply, OlderTollAddressIsAskedTheMinimum) {
    QM_REQUIRE_PEERS();
    // No wallet is bound in this test, so the address already on the letter is the only one that
    // can be asked for.
    live_letters[0].invoice = "1OlderTollAddress";
    live_letters[0].invoice_index = 7;
    live_letters[0].ask = 1007;
    EXPECT_EQ(send_held_reply(view), "Sending the held reply");
    // The flag stays set after the command returns, because only apply_held_reply_result clears
    // it.
    EXPECT_TRUE(held_reply_busy);
    std::string eml = received_with("In-Reply-To: " + live_letters[0].message_id);
    ASSERT_FALSE(eml.empty());
    // The mail asks for the plain minimum of 2000, neither the letter's old amount of 1007 nor the
    // minimum plus its number, 2007.
    EXPECT_NE(body_of(eml).find("\r\nPay 2000 sats to 1OlderTollAddress\r\n"), std::string::npos);
    // The letter keeps its old number and the counter does not move, because no new address was
    // given out.
    EXPECT_EQ(live_letters[0].invoice_index, 7u);
    EXPECT_EQ(next_invoice, 1u);
}

TEST_F(ManualReply, NumbersTheLetterAtTheWalletsTollAddress) {
    QM_REQUIRE_PEERS();
    std::string toll = bind_test_wallet();
    ASSERT_FALSE(toll.empty());
    // The number is added to the minimum, so letter 41 is asked for 2000 + 41 = 2041 sats. Letters
    // sharing the toll address can then be told apart by amount.
    next_invoice = 41;
    EXPECT_EQ(send_held_reply(view), "Sending the held reply");
    EXPECT_EQ(live_letters[0].invoice, toll);
    EXPECT_EQ(live_letters[0].invoice_index, 41u);
    EXPECT_EQ(live_letters[0].ask, 2041);
    EXPECT_EQ(next_invoice, 42u);
    // The raised counter must be in the saved state, otherwise a restart would give number 41 to a
    // second letter.
    json saved = state.json();
    EXPECT_EQ(saved["next_invoice"], 42);

    std::string eml = received_with("In-Reply-To: " + live_letters[0].message_id);
    ASSERT_FALSE(eml.empty());
    EXPECT_EQ(header_of(eml, "Subject"), "Re: Invoice");
    // The amount and the address in the mail must be the ones stored on the letter. There is no
    // payment name line, as none is set.
    EXPECT_EQ(body_of(eml), "Please pay.\r\n\r\nThis email is waiting.\r\nPay 2041 sats to " + toll + "\r\n");

    // a used-up counter numbers no further letter
    next_invoice = kPaymentNumbersUsedUp;
    // Cleared by hand because no result is applied here. Otherwise the second command would be
    // refused silently, without the sentence being tested.
    held_reply_busy = false;
    live_letters.push_back(held_letter("manual-second"));
    live_letters[1].invoice.clear();
    live_letters[1].invoice_index = 0;
    HeldReplyView second = view;
    second.selected = 1;
    EXPECT_EQ(send_held_reply(second), kNoPaymentNumbersLeft);
    // The letter must stay without a number, so that it does not share one with another letter.
    EXPECT_EQ(live_letters[1].invoice_index, 0u);
    EXPECT_FALSE(held_reply_busy);
}

TEST_F(ManualReply, ResultMarksTheLettersItWasFor) {
    // Four letters for two ways of matching: the first has the result's uid, the second only its
    // Message-ID, the third the same uid but in the skrit folder, and the last has neither.
    live_letters[0].uid = "7";
    Letter by_id = held_letter("by-id");
    by_id.uid = "8";
    by_id.message_id = "<same@x.test>";
    by_id.invoice = "1Kept";
    Letter skrit_same_uid = held_letter("skrit");
    skrit_same_uid.uid = "7";
    skrit_same_uid.folder = "skrit";
    Letter other = held_letter("other");
    other.uid = "9";
    live_letters.push_back(by_id);
    live_letters.push_back(skrit_same_uid);
    live_letters.push_back(other);
    held_reply_busy = true;
    // The result is handed over and the test keeps no pointer to it, so the call has to release
    // it.
    EXPECT_EQ(apply_held_reply_result(new HeldReplyResult{"", "7", "<same@x.test>", "1Asked"}), "Held reply sent.");
    EXPECT_FALSE(held_reply_busy);
    EXPECT_TRUE(live_letters[0].replied);
    // The address asked for is filled in only where the letter had none. The second letter keeps
    // its "1Kept".
    EXPECT_EQ(live_letters[0].invoice, "1Asked");
    EXPECT_TRUE(live_letters[1].replied);
    EXPECT_EQ(live_letters[1].invoice, "1Kept");
    // A uid counts only within its own kind of mailbox, so the skrit letter with uid 7 is another
    // letter and stays unanswered.
    EXPECT_FALSE(live_letters[2].replied);
    EXPECT_FALSE(live_letters[3].replied);
    // The mark is saved as well, so the letter still counts as answered after a restart.
    EXPECT_TRUE(state.json()["letters"][0]["replied"]);

    held_reply_busy = true;
    // A failure returns its own sentence, frees the command for another try and leaves the letter
    // with uid 9 unmarked.
    EXPECT_EQ(apply_held_reply_result(new HeldReplyResult{"Add the mailbox password.", "9", "", "1Asked"}),
              "Add the mailbox password.");
    EXPECT_FALSE(held_reply_busy);
    EXPECT_FALSE(live_letters[3].replied);
}

namespace {

HeldReplyJob gmail_job(const std::string& what) {
    HeldReplyJob job;
    job.settings = sink_settings();
    // With no password the job can sign in only with a token.
    job.settings.pass.clear();
    job.use_gmail = true;
    job.client_id = "client";
    job.client_secret = "secret";
    job.token.user = "alice";
    job.token.refresh_token = "refresh-1";
    // An expiry of 0 lies in the past, so the worker has to refresh the token before it can send.
    job.token.expires_at = 0;
    job.text.user = "alice";
    job.text.sender = "dora@sender.test";
    job.text.subject = "Invoice";
    job.text.message_id = test_message_id(what);
    job.text.reply_text = "Hello";
    job.text.amount = 1003;
    job.text.address = "1Toll";
    job.uid = "120";
    return job;
}

}  // namespace

TEST(HeldReplyGmail, RefreshedTokenSignsInAndGoesToTheJobsAccount) {
    QM_REQUIRE_PEERS();
    FreshStateRoot state;
    TokenEndpoint endpoint(json::array({{{"json", {{"access_token", "good-token-alice"},
                                                   {"refresh_token", "refresh-2"}, {"expires_in", 3600}}}}}));
    // the user switched to another mailbox while the reply was on its way
    accounts.resize(2);
    // Spelt differently from the job's "alice", so the token must find its account without regard
    // to case.
    accounts[0].user = "Alice";
    accounts[0].refresh = "refresh-1";
    accounts[1].user = "bob@mail.test";
    active_account = 1;
    user = "bob@mail.test";
    refresh = "bob-refresh";
    access_token = "bob-access";
    token_expiry = 77;

    HeldReplyJob job = gmail_job("gmail");
    // Called directly on the test's thread, so everything it stores is complete when it returns.
    // The job is passed by reference, which lets the test see its secrets wiped afterwards.
    HeldReplyResult* result = held_reply_worker(job);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->error, "");
    EXPECT_EQ(result->uid, "120");
    EXPECT_EQ(result->message_id, job.text.message_id);
    EXPECT_EQ(result->address, "1Toll");
    // The worker leaves the result to its caller, so it is freed here once its members have been
    // read.
    free_held_reply_result(result);
    // no copy of a secret outlives the job's work
    EXPECT_EQ(job.client_secret, "");
    EXPECT_EQ(job.token.access_token, "");
    EXPECT_EQ(job.token.refresh_token, "");
    EXPECT_EQ(job.settings.access_token, "");

    std::string eml = received_with("In-Reply-To: " + job.text.message_id);
    ASSERT_FALSE(eml.empty());
    // Shows that the refreshed token was used to sign in, not a password.
    EXPECT_EQ(header_of(eml, "X-Auth"), "XOAUTH2");

    EXPECT_EQ(accounts[0].refresh, "refresh-2");
    // The lifetime of 3600 seconds in the reply is stored as a point in time, so the test allows
    // five seconds for the run.
    EXPECT_NEAR(static_cast<double>(accounts[0].token_expiry), static_cast<double>(now() + 3600), 5);
    // The active mailbox belongs to bob, so neither the globals nor his account entry may take
    // alice's token.
    EXPECT_EQ(refresh, "bob-refresh");
    EXPECT_EQ(access_token, "bob-access");
    EXPECT_EQ(token_expiry, 77);
    EXPECT_EQ(accounts[1].refresh, "");

    // with the job's mailbox active, the globals take the token
    user = "alice";
    // The active mailbox is recognised by the global user, compared without regard to case.
    // active_account still points at bob's entry here and does not decide.
    store_gmail_token(OAuthToken{"ALICE", "fresh", "refresh-3", 99});
    EXPECT_EQ(access_token, "fresh");
    EXPECT_EQ(refresh, "refresh-3");
    EXPECT_EQ(token_expiry, 99);
    // A token for a user that is neither active nor among the accounts is dropped without changing
    // anything.
    store_gmail_token(OAuthToken{"nobody@mail.test", "x", "y", 1});
    EXPECT_EQ(access_token, "fresh");
    // While the mailbox is active only the globals take the new token, so the account entry still
    // holds refresh-2 from the worker.
    EXPECT_EQ(accounts[0].refresh, "refresh-2");
}

TEST(HeldReplyGmail, FailedRefreshSendsNothing) {
    QM_REQUIRE_PEERS();
    FreshStateRoot state;
    // The reply carries both an error code and a description, and the description is the one that
    // must reach the user.
    TokenEndpoint endpoint(json::array({{{"status", 400}, {"json", {{"error", "invalid_grant"},
                                                                    {"error_description", "Token has been expired or revoked."}}}}}));
    user = "alice";
    HeldReplyJob job = gmail_job("gmail-refused");
    HeldReplyResult* result = held_reply_worker(job);
    EXPECT_EQ(result->error, "Token has been expired or revoked.");
    free_held_reply_result(result);
    // A refused refresh stores no token, so the fresh state's empty value remains.
    EXPECT_EQ(refresh, "");
    // The search must come back empty: the worker has to stop after the failed refresh and not try
    // to send without a valid token.
    EXPECT_EQ(received_with("In-Reply-To: " + job.text.message_id), "");
}
