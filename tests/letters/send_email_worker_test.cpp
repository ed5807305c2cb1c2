// The e-mail send worker on loopback: the SMTP sink takes the letter, Dovecot keeps the Sent copy, the
// scripted chain services take the toll payment of a loaded test wallet. A plain letter is sent,
// copied and recorded with the mailbox that sent it; refusals come before anything is paid; a toll
// paid for a letter the mailbox then refused is kept and used when the letter goes again.
#include "letters/send_email_worker.h"

#include "core/app_state.h"
#include "core/search_list.h"
#include "core/service_settings.h"
#include "core/state_test_util.h"
#include "letters/letters_test_hooks.h"
#include "letters/letters_test_support.h"
#include "core/state_reader.h"
#include "mail/own_mailbox.h"
#include "support/sink_mail.h"
#include "support/test_peers.h"
#include "view/attachment_rules.h"
#include "view/payment_note.h"
#include "mail/mail_check.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/pay_test_support.h"
#include "wallet/session_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

using nlohmann::json;

namespace {

// Drives run_send_email and the functions under it against loopback peers, then compares what the
// sink received, what the Sent folder holds, and the application state in memory and on file. The
// first tests take the parts alone: loading files, finding who gets the sats, keeping unsent
// payments, recording a sent letter. The worker tests run whole sends through SendingMailbox,
// which prepares state and mailbox, and PayingWallet, which adds a wallet with one coin. Settings,
// contacts, letters and kept payments are globals under state_mutex, the wallet session is one
// under wallet_mutex, so leftovers from one test could reach the next.
const std::string kPayee = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";

// Swaps in an empty session, so a wallet loaded by an earlier case cannot pay in a later one.
void reset_wallet_session() {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    tw_vorn = TwVornSession{};
}

// Both hooks are global. Until a name rule is installed load_outgoing_files refuses even a
// harmless text file, so this has to run before a test that attaches one.
void install_upper_rules() {
    install_outgoing_name_rule(is_dangerous_extension);
    install_payment_note_reader([](Letter& l, const std::string& h, const std::string& b) { parse_payment_note(l, h, b); });
}

// The clock ticks keep a subject from matching letters the sink took earlier, since received_with
// finds a letter by this marker.
std::string unique_marker(const char* label) {
    return std::string(label) + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The settings of mailbox `box` as the user typed them in.
void use_mailbox(const OwnMailbox& box) {
    // All the settings change under one lock, so a reader holding it never sees the host of one
    // mailbox with the password of another.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    imap_host = box.settings.imap_host;
    imap_port = box.settings.imap_port;
    smtp_host = "localhost";
    smtp_port = test_peers().smtp_port;
    tls = true;
    user = box.settings.user;
    pass = box.settings.pass;
    pay_as = "me@house.test";
}

// A state of its own and a qm-* mailbox of the test's own on Dovecot, which the sink lets send too.
struct SendingMailbox {
    // The root is declared before the mailbox, so it is built first and destroyed last. The
    // constructor body runs after both exist, because use_mailbox needs the settings of the
    // finished box.
    FreshStateRoot root;
    OwnMailbox box;
    explicit SendingMailbox(const std::vector<std::string>& folders) : box(folders) {
        install_upper_rules();
        use_mailbox(box);
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        sent.clear();
        contacts.clear();
        unsent_payments.clear();
    }
    // The body of a destructor runs before the members are destroyed, so the globals are emptied
    // while the state root still stands.
    ~SendingMailbox() {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        sent.clear();
        contacts.clear();
        unsent_payments.clear();
        pay_as.clear();
    }
};

// The body has no line break at its end, which is why the tests can check exactly what the worker
// puts after "See you.".
SendEmailJob letter_to(const std::string& to, const std::string& subject) {
    SendEmailJob job;
    job.to = to;
    job.subject = subject;
    job.body = "Hello there.\r\nSee you.";
    return job;
}

// The stream is a temporary that closes at the end of its statement, so the file is complete on
// disk before its path is returned.
std::string write_file(const std::string& name, size_t size) {
    const auto path = std::filesystem::temp_directory_path() / ("qm_send_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + name);
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path.string();
}

}  // namespace

TEST(SendEmailFiles, TotalsNamesAndRefusals) {
    install_upper_rules();
    // One byte below the limit: with one.txt the total is exactly kMaxOutgoingBytes, with two.txt
    // it is one over.
    const std::string big = write_file("big.pdf", kMaxOutgoingBytes - 1);
    const std::string one = write_file("one.txt", 1);
    const std::string two = write_file("two.txt", 2);
    // The last extension decides, so the .pdf in the middle does not get this name through.
    const std::string exe = write_file("report.pdf.exe", 3);
    std::vector<OutgoingFile> files;
    // exactly 15 MB together is taken, one byte more is not
    ASSERT_EQ(load_outgoing_files({big, one}, files), "");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, std::filesystem::path(big).filename().string());
    EXPECT_EQ(files[0].type, "application/pdf");
    EXPECT_EQ(files[0].bytes.size(), kMaxOutgoingBytes - 1);
    EXPECT_EQ(files[1].type, "text/plain");
    // Two of the rows put a good file before the bad one, so one bad file must refuse the whole
    // list. The last row names a directory, which exists but cannot be read as a file.
    struct Case {
        std::vector<std::string> paths;
        const char* error;
    } cases[] = {
        {{big, two}, "The files are over 15 MB."},
        {{one, exe}, "That file is not sent from mail."},
        {{one, one + ".missing"}, "A file could not be read."},
        {{std::filesystem::temp_directory_path().string()}, "A file could not be read."},
    };
    // On the first pass the vector still holds the two files loaded above, so finding it empty
    // shows that a failed load also drops earlier content.
    for (const Case& c : cases) {
        EXPECT_EQ(load_outgoing_files(c.paths, files), c.error) << c.paths.back();
        EXPECT_TRUE(files.empty());
    }
    // without the rule of the layer that owns it, nothing is sent
    install_outgoing_name_rule(nullptr);
    EXPECT_EQ(load_outgoing_files({one}, files), "That file is not sent from mail.");
    // Put back at once, because the missing rule would make later tests refuse their files too.
    install_upper_rules();
    for (const auto& p : {big, one, two, exe}) std::filesystem::remove(p);
}

TEST(SendEmailRecipient, TheFirstAddressOrItsContactsPaymail) {
    // Held for the whole test, as contacts is shared state. The mutex is recursive, so a called
    // function may lock it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    contacts = {{"Ann", "Ann <ann@far.test>", "ann@house.test"}, {"Bob", "bob@far.test", ""},
                {"Cy", "", "Cy@House.test"}};
    // A comma ends the first address and letter case is ignored, so the first row finds Ann. An
    // address no contact has comes back as typed with the outer blanks cut off; the semicolon does
    // not split it.
    struct Case {
        const char* to;
        const char* recipient;
        const char* error;
    } cases[] = {
        {"ANN@far.test, bob@far.test", "ann@house.test", ""},
        {"Bob <bob@far.test>", "", "That contact has no paymail. The sats go there."},
        {"cy@house.test", "Cy@House.test", ""},  // a contact's paymail matches as well
        {"  dee@else.test ; eve@else.test", "dee@else.test ; eve@else.test", ""},
        {" \t", "", "The letter needs an address."},
    };
    for (const Case& c : cases) {
        // Starts out filled, so the rows that succeed also show that an old error is cleared.
        std::string error = "stale";
        EXPECT_EQ(sats_recipient(c.to, error), c.recipient) << c.to;
        EXPECT_EQ(error, c.error) << c.to;
    }
    contacts.clear();
    // a chain address in a contact is paid as it is; a paymail needs its house record
    std::string error;
    EXPECT_EQ(toll_address_of_paymail(kPayee, error), kPayee);
    EXPECT_EQ(error, "");
}

TEST(SendEmailRecipient, TollAddressFromTheHouseRecord) {
    QM_REQUIRE_PEERS();
    ServiceScope scope("house/");
    if (!scope.use_house()) GTEST_SKIP() << "no pinned house listener";
    // The names are particular to this test, and each gets its own scripted answer: a full record,
    // a record without tollAddress, and a 404.
    const std::string paid = "tolled-sendworker@" + house_host, bare = "untolled-sendworker@" + house_host,
                      gone = "gone-sendworker@" + house_host;
    // The two addresses differ on purpose: the test fails if the toll were sent to skritAddress
    // instead of tollAddress.
    const json full = {{"skritAddress", "1Skrit"}, {"tollAddress", kPayee}, {"skritMin", 0}};
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + paid, json::array({{{"json", full}}}));
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + bare,
                            json::array({{{"json", {{"skritAddress", "1Skrit"}, {"skritMin", 0}}}}}));
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + gone, json::array({{{"status", 404}, {"body", ""}}}));
    // A record that was read but has no toll address and a record that could not be read give
    // different errors, and both leave the address empty.
    struct Case {
        std::string paymail;
        std::string address;
        const char* error;
    } cases[] = {
        {paid, kPayee, ""},
        {bare, "", "That paymail has no spend address."},
        {gone, "", "Could not read that paymail."},
    };
    for (const Case& c : cases) {
        std::string error = "stale";
        EXPECT_EQ(toll_address_of_paymail(c.paymail, error), c.address) << c.paymail;
        EXPECT_EQ(error, c.error) << c.paymail;
    }
}

TEST(SendEmailKeptPayments, FoundForTheSameLetterOnlyAndForgottenOnceUsed) {
    std::vector<UnsentPayment> kept;
    // The values are sending mailbox, recipient, sats, toll txid, ordinal, ordinal txid and letter
    // digest. The mailbox is written with a capital here and looked up without one, so the match
    // must ignore case.
    keep_unsent_payment(kept, {"Me@x.test", "carol@house.test", 1500, "t1", "", "", ""});
    keep_unsent_payment(kept, {"me@x.test", "carol@house.test", 0, "", "ord_1", "t2", ""});
    keep_unsent_payment(kept, {"me@x.test", "carol@house.test", 0, "", "", "", ""});  // nothing paid: not kept
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(unsent_toll_txid(kept, "me@x.test", "Carol@House.test", 1500), "t1");
    // Mailbox, recipient and amount must all match; a toll of 1500 does not serve a letter that
    // now offers 1501.
    EXPECT_EQ(unsent_toll_txid(kept, "me@x.test", "carol@house.test", 1501), "");
    EXPECT_EQ(unsent_toll_txid(kept, "other@x.test", "carol@house.test", 1500), "");
    EXPECT_EQ(unsent_ordinal_txid(kept, "me@x.test", "carol@house.test", "ord_1"), "t2");
    EXPECT_EQ(unsent_ordinal_txid(kept, "me@x.test", "dan@house.test", "ord_1"), "");
    // The txid is right but the mailbox is not, so nothing may be forgotten.
    forget_used_payments(kept, "other@x.test", "t1", "");
    EXPECT_EQ(kept.size(), 2u);
    forget_used_payments(kept, "me@x.test", "t1", "");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].ordinal_tx, "t2");
    // With the ordinal entry still there this makes 61, and the oldest fall out: the ordinal and
    // t0 to t9 go, t10 to t59 stay, which is 50.
    for (int i = 0; i < 60; ++i) keep_unsent_payment(kept, {"me@x.test", "c", 1, numbered("t", i), "", "", ""});
    ASSERT_EQ(kept.size(), kUnsentPaymentsKept);
    EXPECT_EQ(kept.back().sats_tx, "t59");
    // A Skrit letter's served recipients are kept beside them: they push out no e-mail toll, and an
    // e-mail send never takes one of them for its toll.
    for (int i = 0; i < 60; ++i)
        keep_unsent_payment(kept, {"me@x.test", "c", 1, numbered("s", i), "", "", "letter digest"});
    // Each kind has its own limit of 50, so 60 more entries with a digest leave the e-mail tolls
    // from t10 on in place.
    ASSERT_EQ(kept.size(), 2 * kUnsentPaymentsKept);
    EXPECT_EQ(kept.front().sats_tx, "t10");
    // Many entries match on mailbox, recipient and amount; the oldest one without a digest is
    // taken.
    EXPECT_EQ(unsent_toll_txid(kept, "me@x.test", "c", 1), "t10");
}

TEST(SendEmailRecord, TheLetterGoesToTheMailboxThatSentIt) {
    FreshStateRoot root;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    // Written in another case than the sender passed below, so the current mailbox must be
    // recognised without regard to case.
    user = "Me@One.test";
    Account other;
    other.user = "me@two.test";
    accounts = {other};
    auto letter = [](const char* id) {
        Letter l = init_letter();
        l.message_id = id;
        return l;
    };
    record_sent_letter(letter("<a@one>"), "me@one.test", "", "");
    EXPECT_EQ(live_letters.size(), 1u);
    EXPECT_EQ(sent_letters.size(), 1u);
    // while search results stand in the list, the real list gets it
    search_list_shown = true;
    // With search_list_shown set, live_letters stands for the search results and must stay at one
    // letter; the new one goes to parked_letters.
    record_sent_letter(letter("<b@one>"), "me@one.test", "", "");
    EXPECT_EQ(live_letters.size(), 1u);
    ASSERT_EQ(parked_letters.size(), 1u);
    search_list_shown = false;
    // the user switched accounts meanwhile: the letter goes to the account that sent it
    record_sent_letter(letter("<c@two>"), "me@two.test", "", "");
    ASSERT_EQ(accounts[0].letters.size(), 1u);
    EXPECT_EQ(accounts[0].letters[0].message_id, "<c@two>");
    // Still two, since the letter of the other account belongs to that account's list and not to
    // the one on screen.
    EXPECT_EQ(sent_letters.size(), 2u);
    // a mailbox removed meanwhile keeps only the id
    record_sent_letter(letter("<d@gone>"), "gone@x.test", "", "");
    EXPECT_EQ(sent.back(), "<d@gone>");
    // The id is saved for all four sends, whichever mailbox they came from.
    EXPECT_EQ(root.json()["sent"].size(), 4u);
    // after the 201st send only the last 200 ids remain
    for (int i = 0; i < 197; ++i) record_sent_letter(letter(numbered("<n", i).c_str()), "gone@x.test", "", "");
    // Four ids from above plus 197 make 201, so just the oldest, <a@one>, is dropped and <b@one>
    // becomes the first.
    ASSERT_EQ(sent.size(), kSentIdsKept);
    EXPECT_EQ(sent.front(), "<b@one>");
    EXPECT_EQ(sent.back(), "<n196");
    accounts.clear();
    sent.clear();
}

TEST(SendEmailWorker, PlainLetterIsSentCopiedAndRecorded) {
    QM_REQUIRE_PEERS();
    SendingMailbox mb({"Sent"});
    const std::string marker = unique_marker("plain");
    SendEmailJob job = letter_to("Bob <bob@far.test>", marker);
    job.cc = "carol@far.test";
    job.cal_date = "2026-05-01";
    // A line break inside a header value would start a new header line. The carriage return and
    // the line feed each become a space, hence the two spaces expected below.
    job.cal_sub = "Picnic\r\nin the park";
    // a reply: the letter goes on in the thread it answers
    job.reply_headers = reply_headers("<parent@far.test>", "<root@far.test>", "");
    const SendEmailOutcome out = run_send_email(job);
    EXPECT_EQ(out.text, "");
    EXPECT_TRUE(out.sent);

    const std::string eml = received_with(marker);
    ASSERT_FALSE(eml.empty());
    EXPECT_EQ(header_of(eml, "In-Reply-To"), "<parent@far.test>");
    // The chain lists the root first and the answered letter last, folded onto a second line that
    // begins with a space.
    EXPECT_NE(eml.find("\r\nReferences: <root@far.test>\r\n <parent@far.test>\r\n"), std::string::npos);
    EXPECT_EQ(header_of(eml, "X-Rcpt-To"), "bob@far.test,carol@far.test");
    EXPECT_EQ(header_of(eml, "X-Quillet-Date"), "2026-05-01");
    EXPECT_EQ(header_of(eml, "X-Quillet-Subject"), "Picnic  in the park");
    EXPECT_EQ(header_of(eml, "X-Pennart"), "");  // nothing was paid
    EXPECT_NE(eml.find("A calendar notice has been added.\r\nDate: 2026-05-01\r\n"), std::string::npos);

    // The server's own uid of the copy, which the recorded letter must carry to point at that
    // message.
    const std::vector<uint64_t> copies = mb.box.uids("Sent");
    ASSERT_EQ(copies.size(), 1u);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    ASSERT_EQ(live_letters.size(), 1u);
    ASSERT_EQ(sent_letters.size(), 1u);
    const Letter& l = live_letters[0];
    EXPECT_EQ(l.uid, std::to_string(copies[0]));
    EXPECT_EQ(l.folder, "Sent");
    // The record joins To and Cc into one field, with the display name kept, while the envelope
    // recipients above are bare addresses.
    EXPECT_EQ(l.to, "Bob <bob@far.test>, carol@far.test");
    EXPECT_EQ(l.from, user);
    EXPECT_EQ(l.owner, user);
    EXPECT_EQ(l.subject, marker);
    // rfind with position 0 tests only whether the text starts this way, so whatever follows the
    // notice does not matter.
    EXPECT_EQ(l.body.rfind("Hello there.\r\nSee you.\r\n\r\nA calendar notice has been added.", 0), 0u);
    EXPECT_TRUE(l.outgoing && l.sent_copy && l.body_fetched && l.cal_asked);
    EXPECT_EQ(l.cal_date, "2026-05-01");
    EXPECT_EQ(l.cal_sub, "Picnic  in the park");
    EXPECT_FALSE(l.date.empty());
    EXPECT_TRUE(l.pay_tx.empty());
    // One Message-ID links the delivered letter, the record in memory, the sent list and the state
    // file.
    EXPECT_EQ(header_of(eml, "Message-ID"), l.message_id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], l.message_id);
    EXPECT_EQ(mb.root.json()["sent"], json::array({l.message_id}));
}

TEST(SendEmailWorker, WithoutASentFolderTheLetterStillCountsAsSent) {
    QM_REQUIRE_PEERS();
    SendingMailbox mb({});
    const std::string marker = unique_marker("nosent");
    SendEmailJob job = letter_to("bob@far.test", marker);
    job.from_skrit = true;
    const SendEmailOutcome out = run_send_email(job);
    // The text is not empty although the letter went out, so success has to be read from out.sent
    // and not from an empty text.
    EXPECT_EQ(out.text, "Sent. The Sent folder did not keep a copy. This mailbox has no Sent folder.");
    EXPECT_TRUE(out.sent);
    const std::string eml = received_with(marker);
    EXPECT_NE(eml.find("See you.\r\nFrom me@house.test Skrit\r\n"), std::string::npos);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    ASSERT_EQ(live_letters.size(), 1u);
    // With no stored copy there is no uid to point at, but the letter is still recorded.
    EXPECT_EQ(live_letters[0].uid, "");
}

TEST(SendEmailWorker, RefusalsComeBeforeAnythingIsPaid) {
    QM_REQUIRE_PEERS();
    SendingMailbox mb({"Sent"});
    ServiceScope scope("refusals/");
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // Bob has no paymail and so gives an error. Carol's entry is a chain address, which is
        // paid as it stands, so her rows get past the recipient step without a house record.
        contacts = {{"Bob", "bob@far.test", ""}, {"Carol", "carol@far.test", kPayee}};
    }
    const std::string missing = (std::filesystem::temp_directory_path() / "qm_send_missing.pdf").string();
    // Each row offers 10 sats and fails for a reason of its own: address, contact, file, wallet,
    // missing password, wrong password. Only the start of the message is compared, because after a
    // wrong password more text may follow.
    struct Case {
        const char* to;
        int64_t sats;
        bool wallet;
        const char* password;
        std::vector<std::string> files;
        const char* said;
    } cases[] = {
        {"", 10, true, "qm-secret", {}, "The letter needs an address."},
        {"bob@far.test", 10, true, "qm-secret", {}, "That contact has no paymail. The sats go there."},
        {"carol@far.test", 10, true, "qm-secret", {missing}, "A file could not be read."},
        {"carol@far.test", 10, false, "qm-secret", {}, "Connect Vorn first."},
        {"carol@far.test", 10, true, "", {}, "Nothing was paid. The mailbox would not take the letter. Add the mailbox password, or use Gmail login."},
        {"carol@far.test", 10, true, "wrong", {}, "Nothing was paid. The mailbox would not take the letter. "},
    };
    for (const Case& c : cases) {
        if (c.wallet)
            load_test_hd_wallet();
        else
            reset_wallet_session();
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            // Overwrites the password use_mailbox set, so the row alone decides whether the
            // mailbox accepts the login.
            pass = c.password;
        }
        SendEmailJob job = letter_to(c.to, unique_marker("refused"));
        job.sats = c.sats;
        job.files = c.files;
        const SendEmailOutcome out = run_send_email(job);
        EXPECT_EQ(out.text.rfind(c.said, 0), 0u) << out.text;
        EXPECT_FALSE(out.sent);
    }
    // no coin was ever asked for, so nothing can have been paid
    EXPECT_TRUE(scripted::requests(path_of(scope.woc)).empty());
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    EXPECT_TRUE(live_letters.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(unsent_payments.empty());
    reset_wallet_session();
}

// A loaded test wallet with one coin at its spend address, paying through the scripted chain peer.
struct PayingWallet {
    // These initialisers run before the constructor body, so they hold the old values when the
    // body shortens the waits.
    int saved_woc = woc_broadcast_timeout, saved_arc = arc_broadcast_timeout, saved_pause = presence_pause_ms;
    ServiceScope scope;
    std::unique_ptr<TxWatcher> watch;
    explicit PayingWallet(const std::string& tag) : scope(tag) {
        woc_broadcast_timeout = arc_broadcast_timeout = 2;
        presence_pause_ms = 20;
        load_test_hd_wallet();
        const std::string from = tw_vorn_app_address(0);
        // One coin of 30000 sats is all the wallet can spend, enough for the tolls of 700 to 1500
        // sats used here.
        const json listed = json::array({{{"tx_hash", test_txid("send coin")}, {"tx_pos", 0}, {"value", 30000}, {"height", 100}}});
        scripted::route("GET", path_of(scope.woc) + "/address/" + from + "/unspent/all", json::array({{{"json", listed}}}));
        // This service answers the broadcast with a 500 and the other one reports the transaction
        // as seen, so a payment has to succeed on a single acceptance.
        scripted::route("POST", path_of(scope.woc) + "/tx/raw", json::array({{{"status", 500}, {"body", "busy"}}}));
        scripted::route("POST", path_of(scope.arc) + "/v1/tx", json::array({{{"json", {{"txStatus", "SEEN_ON_NETWORK"}}}}}));
        watch = std::make_unique<TxWatcher>(scope, std::vector<std::vector<bool>>{{true}});
    }
    ~PayingWallet() {
        // The watcher goes first, while the scope it was built on still exists; the scope itself
        // is destroyed only after this body ends.
        watch.reset();
        woc_broadcast_timeout = saved_woc;
        arc_broadcast_timeout = saved_arc;
        presence_pause_ms = saved_pause;
        reset_wallet_session();
    }
    // The txid of the n-th transaction broadcast.
    std::string txid(size_t n) const {
        // A txid is the double SHA-256 of the raw transaction shown in reverse byte order. Asking
        // for a transaction that was not broadcast throws from at, so tests check the count of
        // seen() first.
        Bytes id = sha256d(hex_decode(watch->seen().at(n)));
        std::reverse(id.begin(), id.end());
        return hex_encode(id);
    }
};

TEST(SendEmailWorker, TollPaidForARefusedLetterIsUsedWhenItGoesAgain) {
    QM_REQUIRE_PEERS();
    SendingMailbox mb({"Sent"});
    PayingWallet wallet("toll/");
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // two addresses of one recipient: the toll belongs to the recipient, not to the address typed
        contacts = {{"Carol", "refused-carol@far.test", kPayee}, {"Carol", "carol@far.test", kPayee}};
    }

    // The sink refuses this recipient only when the letter is handed over, which is after the toll
    // has been paid.
    SendEmailJob job = letter_to("refused-carol@far.test", unique_marker("toll"));
    job.sats = 1500;
    const SendEmailOutcome first = run_send_email(job);
    EXPECT_FALSE(first.sent);
    ASSERT_EQ(wallet.watch->seen().size(), 1u);
    const std::string txid = wallet.txid(0);
    const std::string note = "Quillet Mail|";
    // The transactions are kept as hex, so the note is turned into hex before it is searched for.
    EXPECT_NE(wallet.watch->seen()[0].find(hex_encode(Bytes(note.begin(), note.end()))), std::string::npos);
    EXPECT_EQ(first.text.rfind("The payment left, and the mailbox refused the letter. ", 0), 0u) << first.text;
    EXPECT_NE(first.text.find("The toll of 1500 sats went in " + txid + "; sending the letter again uses it."),
              std::string::npos)
        << first.text;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        ASSERT_EQ(unsent_payments.size(), 1u);
        EXPECT_EQ(unsent_payments[0].sats_tx, txid);
        // Kept under the address that was paid, not the e-mail address typed, which lets the
        // second send find it under Carol's other address.
        EXPECT_EQ(unsent_payments[0].to, kPayee);
        EXPECT_EQ(mb.root.json()["unsent_payments"].size(), 1u);
    }

    // Only the typed address changes. The mailbox, the payee and the 1500 sats stay the same, and
    // those are what the kept toll is looked up by.
    job.to = "carol@far.test";
    const SendEmailOutcome again = run_send_email(job);
    EXPECT_EQ(again.text, "");
    EXPECT_TRUE(again.sent);
    EXPECT_EQ(wallet.watch->seen().size(), 1u);  // not paid twice
    const std::string eml = received_with(job.subject);
    // The reused txid goes into the header as if it had just been paid; ord stays empty because no
    // ordinal was sent.
    EXPECT_EQ(header_of(eml, "X-Pennart"), "txid=" + txid + "; sats=1500; ord=");
    EXPECT_NE(eml.find("\r\n\r\nPaid 1500 sats. " + txid + "\r\nPayment name: me@house.test\r\n"), std::string::npos);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    EXPECT_TRUE(unsent_payments.empty());
    ASSERT_EQ(live_letters.size(), 1u);
    EXPECT_EQ(live_letters[0].pay_tx, txid);
    EXPECT_EQ(live_letters[0].pay_sats, 1500);
    EXPECT_EQ(live_letters[0].pay_real, 0);
}

// The program closed at any point after the toll left (before the letter went out, or while it went):
// the state a restart reads holds the payment, and the second send pays nothing.
TEST(SendEmailWorker, AStopAfterThePaymentNeverPaysAgainAfterARestart) {
    QM_REQUIRE_PEERS();
    SendingMailbox mb({"Sent"});
    PayingWallet wallet("restart/");
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        contacts = {{"Carol", "carol@far.test", kPayee}};
    }
    // What the state file held at each step of the send.
    static std::vector<std::pair<std::string, std::string>> saved_at;
    static const FreshStateRoot* root = nullptr;
    saved_at.clear();
    root = &mb.root;
    send_step_reached = [](const char* step) { saved_at.emplace_back(step, root->file()); };
    SendEmailJob job = letter_to("carol@far.test", unique_marker("restart"));
    job.sats = 900;
    const SendEmailOutcome first = run_send_email(job);
    // Unhooked before the loop, because the sends in it would otherwise append to saved_at while
    // it is being walked.
    send_step_reached = nullptr;
    ASSERT_TRUE(first.sent) << first.text;
    ASSERT_EQ(wallet.watch->seen().size(), 1u);
    const std::string txid = wallet.txid(0);
    // Both snapshots come after the payment: one before the letter is handed over, one as it goes
    // out. The toll must already be on file in each.
    ASSERT_EQ(saved_at.size(), 2u);
    EXPECT_EQ(saved_at[0].first, "toll paid");
    EXPECT_EQ(saved_at[1].first, "letter going out");

    for (const auto& [step, file] : saved_at) {
        // the program restarts from the state file as it was at that step
        mb.root.plant(file);
        reset_state_globals();
        load_state();
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            ASSERT_EQ(unsent_payments.size(), 1u) << step;
            EXPECT_EQ(unsent_payments[0].sats_tx, txid) << step;
            // Carol's entry turns the typed address into kPayee, under which the kept payment is
            // looked up.
            contacts = {{"Carol", "carol@far.test", kPayee}};
        }
        use_mailbox(mb.box);  // the settings the test typed, whatever the file kept of them
        const SendEmailOutcome again = run_send_email(job);
        EXPECT_TRUE(again.sent) << step << ": " << again.text;
        // Still the single broadcast of the first send, even though the planted file knows nothing
        // of that send having finished.
        EXPECT_EQ(wallet.watch->seen().size(), 1u) << step;  // the kept payment went with it
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        EXPECT_TRUE(unsent_payments.empty()) << step;
    }
}

TEST(SendEmailWorker, AnOrdinalThatFailsAfterTheTollStopsTheLetterAndKeepsTheToll) {
    QM_REQUIRE_PEERS();
    SendingMailbox mb({"Sent"});
    PayingWallet wallet("ordinal/");
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        contacts = {{"Carol", "carol@far.test", kPayee}};
    }
    SendEmailJob job = letter_to("carol@far.test", unique_marker("ordinal"));
    job.sats = 700;
    // An ordinal is named by a txid and an output number. The toll is paid before the ordinal is
    // tried, so this failure comes when money has already left.
    job.ordinal = test_txid("not held") + "_0";  // the wallet holds no such ordinal
    job.ordinal_count = "1";
    // The first pass pays the toll and fails on the ordinal. The second finds the kept toll, fails
    // at the same place, and must leave one broadcast and one kept entry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const SendEmailOutcome out = run_send_email(job);
        EXPECT_FALSE(out.sent);
        ASSERT_EQ(wallet.watch->seen().size(), 1u) << out.text;  // the toll once, the second try uses it
        EXPECT_NE(out.text.find("The toll of 700 sats went in " + wallet.txid(0) + "; sending the letter again uses it."),
                  std::string::npos)
            << out.text;
        // That wording belongs to a refusal by the mailbox, and here the letter never got as far
        // as the mailbox.
        EXPECT_EQ(out.text.find("The payment left"), std::string::npos) << out.text;
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        ASSERT_EQ(unsent_payments.size(), 1u);
        EXPECT_EQ(unsent_payments[0].sats, 700);
        EXPECT_TRUE(unsent_payments[0].ordinal_tx.empty());
        EXPECT_TRUE(live_letters.empty());
    }
}
