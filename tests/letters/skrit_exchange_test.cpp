// Skrit letters between two fixture wallets: one sends through the recipient lookup at the scripted
// house and the wallet's letter transaction, the other reads it from the scripted explorer; held
// letters and the payments that release them; and crafted transactions the reader must refuse.
#include "letters/skrit_inbox.h"
#include "letters/skrit_send.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "core/state_reader.h"
#include "letters/bie1.h"
#include "letters/skrit_letter.h"
#include "letters/toll_credits.h"
#include "ordinals/inscription_script.h"
#include "letters_test_support.h"
#include "support/test_peers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/balances.h"
#include "wallet/connect.h"
#include "wallet/session_ops.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_hooks.h"

// The wallet tests' fixtures: two HD wallets in an app-mode registry, the scripted services, and a
// reader of raw transactions written apart from the wallet's own serialiser.
#include "wallet/connect_test_support.cpp"
#include "wallet/pay_test_support.cpp"
#include "wallet/raw_tx.cpp"
#include "wallet/wallet_test_support.cpp"

#include <openssl/evp.h>

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

std::string base64_of(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n);
    return out;
}

struct WalletKeys {
    std::string pub, skrit, toll, paymail;
};

// Makes `id` the loaded wallet.
void switch_wallet(const std::string& id) {
    {
        std::lock_guard<std::mutex> discovery(discovery_mutex);
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        wipe_session();
    }
    bind_wallet(id);
}

// Binds the wallet and reads what its house record publishes.
WalletKeys bind_and_read(const std::string& id) {
    switch_wallet(id);
    EXPECT_TRUE(tw_vorn_is_ready());
    WalletKeys k;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        k.pub = tw_vorn.identity_pub;
    }
    k.skrit = tw_vorn_app_address(1);
    k.toll = tw_vorn_app_address(0);
    k.paymail = tw_vorn_house_paymail();
    return k;
}

json house_record(const WalletKeys& k, int64_t min) {
    return {{"pubkey", k.pub}, {"skritAddress", k.skrit}, {"tollAddress", k.toll}, {"skritMin", min},
            {"ordAddress", k.skrit}};
}

// The explorer's "/tx/hash/" answer for a transaction of the given outputs.
json tx_answer(const std::string& txid, const std::vector<TxOutput>& outputs) {
    json vout = json::array();
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Bytes& s = outputs[i].locking_script;
        json spk = {{"hex", hex_encode(s)}};
        if (s.size() == 25 && s[0] == 0x76 && s[1] == 0xA9)
            spk["addresses"] = json::array({base58check_encode(0, Bytes(s.begin() + 3, s.begin() + 23))});
        vout.push_back({{"n", i}, {"value", static_cast<double>(outputs[i].value) / 1e8}, {"scriptPubKey", spk}});
    }
    return {{"txid", txid}, {"vin", json::array()}, {"vout", vout}};
}

// A transaction carrying `data` after OP_FALSE OP_RETURN, and `toll` sats to `toll_address`.
json letter_tx(const std::string& txid, const std::string& data, const std::string& toll_address = {},
               int64_t toll = 0) {
    std::vector<TxOutput> outputs;
    Bytes script{0x00, 0x6a};
    push_script_data(script, Bytes(data.begin(), data.end()));
    outputs.push_back({0, script});
    if (toll > 0) {
        uint8_t hash[20];
        EXPECT_TRUE(base58check_decode(toll_address, hash));
        outputs.push_back({toll, p2pkh_script(hash)});
    }
    return tx_answer(txid, outputs);
}

// A case-private name at the house.
std::string case_paymail(const char* who) {
    std::string name = std::string(who) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Two wallets, the house and the explorer of one test case.
class SkritExchange : public testing::Test {
  protected:
    TwoWalletApp app;
    ServiceScope scope{"skrit/"};
    WalletKeys ann, bob;
    std::string woc_path = path_of(scope.woc);

    void SetUp() override {
        // its letters are paid with the house pointed elsewhere (see send), so the house's submit
        // path, and the run's lock on it, are never needed
        if (!test_peers().available || !scope.use_house(false)) GTEST_SKIP() << "no pinned house listener";
        put_hd_wallet("w1", app.paths["mnemonic"].get<std::string>(), case_paymail("ann"));
        put_hd_wallet("w2", second_phrase, case_paymail("bob"));
        bob = bind_and_read("w2");
        ann = bind_and_read("w1");
        ASSERT_FALSE(ann.paymail.empty());
        publish(ann, 0);
        publish(bob, 0);
    }
    void publish(const WalletKeys& k, int64_t min) {
        scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + k.paymail,
                                json::array({{{"json", house_record(k, min)}}}));
    }
    void explorer(const std::string& path, const json& answer) {
        scripted::route("GET", woc_path + path, json::array({{{"json", answer}}}));
    }
    // The address's history as the explorer lists it.
    void history(const std::string& address, const std::vector<std::string>& txids) {
        json list = json::array();
        for (const std::string& t : txids) list.push_back({{"tx_hash", t}, {"height", 0}});
        explorer("/address/" + address + "/unconfirmed/history", list);
    }
    // Ann sends one letter to Bob with the given toll; the raw transaction that went out.
    std::string send_to_bob(int64_t sats, const std::string& body) {
        SkritSendRequest request;
        request.to = " " + bob.paymail + " ";
        request.subject = "Hello";
        request.body = body;
        request.sats = sats;
        std::vector<std::string> seen;
        EXPECT_EQ(send(request, seen), "Sent.");
        return seen.empty() ? std::string() : seen[0];
    }
    // Ann sends the request as the main window would after a yes: the status it shows, and the raw
    // transactions that went out.
    std::string send(const SkritSendRequest& request, std::vector<std::string>& seen) {
        switch_wallet("w1");
        const int saved_woc = woc_broadcast_timeout, saved_arc = arc_broadcast_timeout, saved_pause = presence_pause_ms;
        woc_broadcast_timeout = arc_broadcast_timeout = 2;
        presence_pause_ms = 20;
        const std::string current = app.fixture("m/44'/236'/1'/0/0", "address");
        const json listed = json::array({{{"tx_hash", test_txid(request.body)}, {"tx_pos", 0}, {"value", 20000}, {"height", 100}}});
        explorer("/address/" + current + "/unspent/all", listed);
        scripted::route("POST", woc_path + "/tx/raw", json::array({{{"status", 500}, {"body", "busy"}}}));
        scripted::route("POST", path_of(scope.arc) + "/v1/tx",
                        json::array({{{"json", {{"txStatus", "SEEN_ON_NETWORK"}}}, {"delay", 0.6}}}));
        TxWatcher watch(scope, {{true}, {true}});

        std::string status;
        std::unique_ptr<SkritSendJob> job(make_skrit_send_job(request, status));
        if (!job) return status;
        lookup_skrit_recipients(*job);
        EXPECT_EQ(job->error, "");
        EXPECT_EQ(skrit_toll_question(*job).refusal, "");
        // The house's submit path is shared by every test case on the peer: this payment goes to
        // the explorer and ARC routes of this case only.
        const std::string host = house_host, ip = house_ipv4;
        house_host = "house.invalid";
        house_ipv4 = "127.0.0.1";  // nothing listens on its port 443
        std::unique_ptr<SkritSendResult> result(send_skrit_letters(*job));
        house_host = host;
        house_ipv4 = ip;
        bool stored = false, close = false;
        status = apply_skrit_send_result(result.release(), stored, close);
        EXPECT_EQ(close, status == "Sent.");
        woc_broadcast_timeout = saved_woc;
        arc_broadcast_timeout = saved_arc;
        presence_pause_ms = saved_pause;
        seen = watch.seen();
        return status;
    }
    // Makes the process Bob's: his wallet, an empty Skrit state.
    void become_bob() {
        switch_wallet("w2");
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        skrit_letters.clear();
        skrit_skip.clear();
        skrit_toll_seen.clear();
        skrit_toll_primed = false;
    }
};

}  // namespace

TEST_F(SkritExchange, LetterGoesOnChainAndIsReadByTheRecipient) {
    const std::string raw = send_to_bob(0, "Dear Bob,\r\nthé letter | 2:x");
    ASSERT_FALSE(raw.empty());
    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(hex_decode(raw), tx));
    const std::string txid = txid_of(hex_decode(raw));
    // 1 sat to Bob's Skrit address, 1 to ours, no toll, the envelope in one push, then the change
    ASSERT_EQ(tx.outputs.size(), 4u);
    auto address_of = [](const TxOutput& o) {
        return base58check_encode(0, Bytes(o.locking_script.begin() + 3, o.locking_script.begin() + 23));
    };
    EXPECT_EQ(tx.outputs[0].value, 1);
    EXPECT_EQ(address_of(tx.outputs[0]), bob.skrit);
    EXPECT_EQ(tx.outputs[1].value, 1);
    EXPECT_EQ(address_of(tx.outputs[1]), ann.skrit);
    const Bytes& data = tx.outputs[2].locking_script;
    EXPECT_EQ(tx.outputs[2].value, 0);
    ASSERT_GT(data.size(), 5u);
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(data[1], 0x6a);
    EXPECT_EQ(data[2], 0x4d);  // one PUSHDATA2 holds the whole envelope
    const std::string envelope_text(data.begin() + 5, data.end());
    EXPECT_EQ(size_t(data[3] | data[4] << 8), envelope_text.size());
    json envelope = json::parse(envelope_text);
    EXPECT_EQ(envelope["p"], "TW-Skrit");
    EXPECT_EQ(envelope["v"], 1);
    EXPECT_EQ(envelope_text.rfind("{\"a\":\"", 0), 0u);

    // the sender's copy
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        ASSERT_EQ(skrit_letters.size(), 1u);
        const Letter& copy = skrit_letters[0];
        EXPECT_EQ(copy.message_id, txid);
        EXPECT_EQ(copy.pay_tx, txid);
        EXPECT_EQ(copy.from, ann.paymail);
        EXPECT_EQ(copy.home, ann.paymail);
        EXPECT_EQ(copy.to, bob.paymail);
        EXPECT_TRUE(copy.outgoing && copy.sent_copy && copy.cal_asked && !copy.unread);
        EXPECT_EQ(copy.signer, ann.pub);
    }
    // Ann's own history finds the letter she already holds and reads nothing
    explorer("/tx/hash/" + txid, tx_answer(txid, tx.outputs));
    history(ann.skrit, {txid});
    std::unique_ptr<SkritInboxResult> own(read_skrit_inbox_once());
    EXPECT_TRUE(own->letters.empty());
    EXPECT_TRUE(own->read_txids.empty());

    become_bob();
    history(bob.skrit, {txid});
    SkritInboxResult* result = read_skrit_inbox_once();
    ASSERT_EQ(result->letters.size(), 1u) << result->status;
    const Letter& got = result->letters[0];
    EXPECT_EQ(got.folder, "skrit");
    EXPECT_EQ(got.message_id, txid);
    EXPECT_EQ(got.from, ann.paymail);
    EXPECT_EQ(got.home, ann.paymail);
    EXPECT_EQ(got.to, bob.paymail);
    EXPECT_EQ(got.subject, "Hello");
    EXPECT_EQ(got.body, "Dear Bob,\r\nthé letter | 2:x");
    EXPECT_EQ(got.signer, ann.pub);
    EXPECT_EQ(got.sig.size(), 88u);
    EXPECT_EQ(got.date.size(), std::string("2026-01-01 00:00 UTC").size());
    EXPECT_TRUE(got.unread && !got.outgoing && !got.held);
    EXPECT_TRUE(result->primed);
    SkritMergeOutcome outcome = merge_skrit_inbox(result, true, false);
    EXPECT_TRUE(outcome.refresh);
    EXPECT_EQ(outcome.status, "Paymail letters updated.");
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        ASSERT_EQ(skrit_letters.size(), 1u);
        EXPECT_TRUE(skrit_toll_primed);
    }
    // the next run knows it
    std::unique_ptr<SkritInboxResult> again(read_skrit_inbox_once());
    EXPECT_TRUE(again->letters.empty());
    EXPECT_TRUE(again->read_txids.empty());
}

TEST_F(SkritExchange, HeldLetterIsReleasedOnlyByItsOwnAmount) {
    const std::string raw = send_to_bob(0, "Pay to read");
    ASSERT_FALSE(raw.empty());
    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(hex_decode(raw), tx));
    const std::string txid = txid_of(hex_decode(raw));
    become_bob();
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        skrit_wall = true;
        min_sats = 1000;
        next_invoice = 7;
        skrit_toll_primed = true;
        // an e-mail letter waits for 1008
        Letter mail = init_letter();
        mail.uid = "5";
        mail.held = true;
        mail.ask = 1008;
        live_letters.push_back(mail);
    }
    explorer("/tx/hash/" + txid, tx_answer(txid, tx.outputs));
    history(bob.skrit, {txid});
    SkritInboxResult* first = read_skrit_inbox_once();
    ASSERT_EQ(first->letters.size(), 1u);
    EXPECT_TRUE(first->letters[0].held);
    EXPECT_EQ(first->letters[0].invoice, bob.toll);
    merge_skrit_inbox(first, true, false);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        ASSERT_EQ(skrit_letters.size(), 1u);
        // its own amount: the toll plus its payment number
        EXPECT_EQ(skrit_letters[0].invoice_index, 7u);
        EXPECT_EQ(skrit_letters[0].ask, 1007);
        EXPECT_EQ(next_invoice, 8u);
    }
    // The toll address receives the plain minimum, the e-mail letter's amount and then this letter's.
    const std::string plain = test_txid("plain"), for_mail = test_txid("for mail"), right = test_txid("right");
    history(bob.toll, {right, for_mail, plain});
    explorer("/tx/hash/" + plain, letter_tx(plain, "x", bob.toll, 1000));
    explorer("/tx/hash/" + for_mail, letter_tx(for_mail, "x", bob.toll, 1008));
    explorer("/tx/hash/" + right, letter_tx(right, "x", bob.toll, 1007));
    SkritInboxResult* second = read_skrit_inbox_once();
    EXPECT_EQ(second->payments.size(), 3u);
    merge_skrit_inbox(second, true, false);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    EXPECT_FALSE(skrit_letters[0].held);
    EXPECT_EQ(skrit_letters[0].paid, right);
    EXPECT_TRUE(live_letters[0].held);
    EXPECT_EQ(skrit_toll_seen.size(), 3u);
}

TEST_F(SkritExchange, CraftedTransactionsAreRefusedAndNotReadAgain) {
    // Ann signs one letter to Bob; the variants below break it one way each.
    switch_wallet("w1");
    SkritSignedLetter letter;
    letter.from = letter.home = ann.paymail;
    letter.to = bob.paymail;
    letter.sub = "Hi";
    letter.body = "text";
    std::string error;
    ASSERT_TRUE(sign_skrit_letter(letter, 1700000000, error)) << error;
    auto sealed = [&](const SkritSignedLetter& l) {
        std::string envelope;
        EXPECT_TRUE(seal_skrit_letter(l, bob.pub, ann.pub, envelope));
        return envelope;
    };
    SkritSignedLetter stranger = letter;  // a home whose published key is someone else's
    stranger.home = case_paymail("carl") + "@" + house_host;
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + stranger.home,
                            json::array({{{"json", house_record(bob, 0)}}}));
    SkritSignedLetter long_sig = letter;
    long_sig.sig = base64_of(std::string(65, '\x01'));
    SkritSignedLetter changed = letter;
    changed.body = "text!";
    std::string tampered = sealed(letter);
    // one hex digit of each tag changed
    for (const char* key : {"\"b\":\"", "\"p\":\""}) {
        size_t at = tampered.find(key) - 2;
        tampered[at] = tampered[at] == '0' ? '1' : '0';
    }
    std::string lower_tag = sealed(letter);
    lower_tag.replace(lower_tag.find("TW-Skrit"), 8, "TW-skrit");

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tampered tags", tampered},
        {"wrong home key", sealed(stranger)},
        {"65-byte signature", sealed(long_sig)},
        {"body changed after signing", sealed(changed)},
        {"tag in another case", lower_tag},
        {"not JSON", "TW-Skrit"},
        {"no envelope", ""},
    };
    std::vector<std::string> txids;
    for (const auto& [what, data] : cases) txids.push_back(test_txid(what));
    become_bob();
    history(bob.skrit, txids);
    for (size_t i = 0; i < cases.size(); ++i) explorer("/tx/hash/" + txids[i], letter_tx(txids[i], cases[i].second));
    // and one that cannot be fetched at all: left for the next run
    const std::string unread = test_txid("unreadable");
    history(bob.skrit, [&] {
        auto all = txids;
        all.push_back(unread);
        return all;
    }());
    scripted::route("GET", woc_path + "/tx/hash/" + unread, json::array({{{"body", "<html>busy</html>"}}}));

    std::unique_ptr<SkritInboxResult> result(read_skrit_inbox_once());
    EXPECT_TRUE(result->letters.empty());
    std::vector<std::string> expected(txids.rbegin(), txids.rend());
    EXPECT_EQ(result->read_txids, expected);

    // the untouched letter is read
    const std::string good = test_txid("good");
    history(bob.skrit, {good});
    explorer("/tx/hash/" + good, letter_tx(good, sealed(letter)));
    std::unique_ptr<SkritInboxResult> read(read_skrit_inbox_once());
    ASSERT_EQ(read->letters.size(), 1u);
    EXPECT_EQ(read->letters[0].date, "2023-11-14 22:13 UTC");
}

TEST_F(SkritExchange, RecipientsServedBeforeAFailureAreNotPaidAgain) {
    // Carl's record names a key nothing can be sealed to: his letter fails after Bob's went out.
    const std::string carl = case_paymail("carl") + "@" + house_host;
    WalletKeys broken = bob;
    broken.pub = "02zz";
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + carl, json::array({{{"json", house_record(broken, 0)}}}));
    SkritSendRequest request;
    request.to = bob.paymail + ", " + carl;
    request.subject = "Both";
    request.body = "One letter each";
    std::vector<std::string> seen;
    EXPECT_EQ(send(request, seen), "Sent 1 (" + bob.paymail + "). " + carl + ": Could not seal the letter.");
    EXPECT_EQ(seen.size(), 1u);
    // The program closes and starts again: the saved state still knows Bob has his letter.
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        unsent_payments.clear();
        skrit_letters.clear();
    }
    load_state();
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        ASSERT_EQ(unsent_payments.size(), 1u);
        EXPECT_EQ(unsent_payments[0].to, bob.paymail);
        ASSERT_EQ(skrit_letters.size(), 1u);  // and his sent copy
        EXPECT_EQ(skrit_letters[0].message_id, unsent_payments[0].sats_tx);
    }
    // Send again: only Carl is looked up and tried.
    std::string status;
    std::unique_ptr<SkritSendJob> job(make_skrit_send_job(request, status));
    ASSERT_TRUE(job) << status;
    EXPECT_EQ(job->recipients, std::vector<std::string>{carl});
    // a changed letter is a new letter: both get it
    request.body += ".";
    job.reset(make_skrit_send_job(request, status));
    ASSERT_TRUE(job) << status;
    EXPECT_EQ(job->recipients.size(), 2u);
}

TEST(SkritInboxMerge, ListsStayInBoundsAndRemovedLettersStayRemoved) {
    ScopedDataRoot data;
    reset_wallet_globals();
    Letter known = init_letter();
    known.folder = "skrit";
    known.message_id = test_txid("known");
    skrit_letters = {known};
    skrit_hide = {test_txid("hidden")};
    skrit_skip = {test_txid("old")};

    auto* result = new SkritInboxResult;
    for (int i = 0; i < 600; ++i) result->read_txids.push_back(test_txid(numbered("judged", i)));
    Letter refill = known;
    refill.signer = "02ab";
    refill.home = "ann@h.test";
    refill.subject = "not taken";
    Letter hidden = init_letter();
    hidden.folder = "skrit";
    hidden.message_id = test_txid("hidden");
    result->letters = {refill, hidden};
    result->primed = true;
    result->toll_seen = {test_txid("before")};
    SkritMergeOutcome outcome = merge_skrit_inbox(result, true, true);
    EXPECT_TRUE(outcome.refresh);
    EXPECT_EQ(outcome.status, "Paymail letters updated.");

    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    ASSERT_EQ(skrit_skip.size(), 500u);
    EXPECT_EQ(skrit_skip.front(), test_txid(numbered("judged", 100)));
    EXPECT_EQ(skrit_skip.back(), test_txid(numbered("judged", 599)));
    ASSERT_EQ(skrit_letters.size(), 1u);  // the removed letter is not added again
    EXPECT_EQ(skrit_letters[0].signer, "02ab");
    EXPECT_EQ(skrit_letters[0].home, "ann@h.test");
    EXPECT_EQ(skrit_letters[0].subject, "");  // only the empty fields are filled
    EXPECT_TRUE(skrit_toll_primed);
    EXPECT_EQ(skrit_toll_seen, std::vector<std::string>{test_txid("before")});

    // nothing new: the status line is left alone unless it shows progress
    SkritMergeOutcome quiet = merge_skrit_inbox(new SkritInboxResult, true, false);
    EXPECT_FALSE(quiet.refresh);
    EXPECT_EQ(quiet.status, "");
    EXPECT_EQ(merge_skrit_inbox(new SkritInboxResult, true, true).status, "Paymail inbox checked.");
    EXPECT_EQ(merge_skrit_inbox(new SkritInboxResult, false, true).status, "");
}

// A payment at the toll address that already released an e-mail letter (the toll pass matched it,
// or a shown letter's note named it) does not release a Skrit letter that asks the same amount.
// Whether the letter that payment released is still stored or was deleted for good since.
TEST(SkritInboxMerge, APaymentCreditedToAnotherLetterReleasesNothing) {
    ScopedDataRoot data;
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted for good" : "still stored");
        reset_wallet_globals();
        const std::string spent = test_txid("spent"), fresh = test_txid("fresh");
        skrit_toll_primed = true;
        skrit_toll_seen.clear();
        min_sats = 1000;
        Letter mail = init_letter();
        mail.uid = "4";
        mail.paid = spent;
        live_letters = {mail};
        if (deleted) {
            const std::vector<GoneCredit> before = stored_credits();
            live_letters.clear();
            keep_credits_of_gone_letters(before);
        }
        Letter waiting = init_letter();
        waiting.folder = "skrit";
        waiting.message_id = test_txid("waiting");
        waiting.held = true;
        waiting.ask = 1007;
        skrit_letters = {waiting};

        auto* result = new SkritInboxResult;
        result->payments = {{spent, 1007}};
        merge_skrit_inbox(result, false, false);
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            EXPECT_TRUE(skrit_letters[0].held);
            EXPECT_TRUE(skrit_letters[0].paid.empty());
            EXPECT_EQ(skrit_toll_seen, std::vector<std::string>{spent});
        }
        result = new SkritInboxResult;
        result->payments = {{fresh, 1007}};
        merge_skrit_inbox(result, false, false);
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        EXPECT_FALSE(skrit_letters[0].held);
        EXPECT_EQ(skrit_letters[0].paid, fresh);
        live_letters.clear();
        skrit_letters.clear();
        gone_credits.clear();
    }
}

TEST_F(SkritExchange, ARunReadsAtMostFifteenTransactions) {
    switch_wallet("w2");
    std::vector<std::string> txids;
    for (int i = 0; i < 20; ++i) {
        txids.push_back(test_txid(numbered("junk", i)));
        explorer("/tx/hash/" + txids.back(), letter_tx(txids.back(), "not a letter"));
    }
    history(bob.skrit, txids);
    SkritInboxResult* first = read_skrit_inbox_once();
    EXPECT_EQ(first->read_txids.size(), 15u);
    merge_skrit_inbox(first, false, false);
    std::unique_ptr<SkritInboxResult> second(read_skrit_inbox_once());
    EXPECT_EQ(second->read_txids.size(), 5u);
}

// A letter written once and kept as a file: what every later build must still read the same way.
TEST_F(SkritExchange, StoredFixtureLetterStillReads) {
    const json fixture = read_test_json("letters/skrit_letter_tx.json");
    const json& tx = fixture["tx"];
    const std::string txid = tx["txid"];
    ASSERT_EQ(fixture["bob_pub"], bob.pub);
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/ann-fixture@" + house_host,
                            json::array({{{"json", {{"pubkey", fixture["ann_pub"]}}}}}));
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/bob-fixture@" + house_host,
                            json::array({{{"json", {{"pubkey", bob.pub}}}}}));
    become_bob();
    history(bob.skrit, {txid});
    explorer("/tx/hash/" + txid, tx);
    std::unique_ptr<SkritInboxResult> result(read_skrit_inbox_once());
    ASSERT_EQ(result->letters.size(), 1u) << result->status;
    const Letter& l = result->letters[0];
    EXPECT_EQ(l.from, "ann-fixture@" + house_host);
    EXPECT_EQ(l.to, "bob-fixture@" + house_host);
    EXPECT_EQ(l.subject, "A fixed letter");
    EXPECT_EQ(l.cal_date, "2027-01-15");
    EXPECT_EQ(l.cal_sub, "Tea");
    EXPECT_EQ(l.body, "Hello Bob, caf\xc3\xa9 at four.\r\n");
    EXPECT_EQ(l.date, "2027-01-01 00:00 UTC");
    EXPECT_EQ(l.signer, fixture["ann_pub"]);
    EXPECT_TRUE(result->read_txids.empty());
}

// A letter that carries an ordinal: the ordinal goes to the recipient's ordinals address in the
// letter's own transaction, before the letter's outputs, and no toll output is made for a toll of 0;
// an ordinal that cannot be sent stops the letter with the wallet's sentence after the recipient.
TEST_F(SkritExchange, OrdinalTravelsInTheLettersOwnTransaction) {
    const std::string ann_ord = app.fixture("m/44'/236'/5'/0/0", "address");
    uint8_t ann_ord_hash[20];
    ASSERT_TRUE(base58check_decode(ann_ord, ann_ord_hash));
    const Bytes inscription = inscription_output_script(ann_ord_hash, "text/plain", Bytes{'h', 'i'}, "", "");
    Bytes raw = {1, 0, 0, 0, 1};
    raw.insert(raw.end(), 32, 0x11);
    raw.insert(raw.end(), {0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    raw.push_back(static_cast<uint8_t>(inscription.size()));
    raw.insert(raw.end(), inscription.begin(), inscription.end());
    raw.insert(raw.end(), {0, 0, 0, 0});
    const std::string origin = test_txid("letter ordinal") + "_0";
    scripted::route("GET", woc_path + "/tx/" + origin.substr(0, 64) + "/hex", json::array({{{"status", 200}, {"body", hex_encode(raw)}}}));

    SkritSendRequest request;
    request.to = bob.paymail;
    request.subject = "A gift";
    request.body = "With a picture";
    request.ordinal = origin;
    std::vector<std::string> seen;
    ASSERT_EQ(send(request, seen), "Sent.");
    ASSERT_EQ(seen.size(), 1u);
    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(hex_decode(seen[0]), tx));
    ASSERT_EQ(tx.inputs.size(), 2u);
    EXPECT_EQ(display_txid(tx.inputs[0].txid_le), origin.substr(0, 64));
    auto pays = [](const std::string& address) {
        uint8_t hash[20];
        EXPECT_TRUE(base58check_decode(address, hash));
        return p2pkh_script(hash);
    };
    ASSERT_EQ(tx.outputs.size(), 5u);
    const std::vector<Bytes> scripts = {pays(bob.skrit), pays(bob.skrit), pays(ann.skrit)};
    for (size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(tx.outputs[i].value, 1) << i;
        EXPECT_EQ(tx.outputs[i].locking_script, scripts[i]) << i;
    }
    EXPECT_EQ(tx.outputs[3].value, 0);
    EXPECT_EQ(Bytes(tx.outputs[3].locking_script.begin(), tx.outputs[3].locking_script.begin() + 2), (Bytes{0x00, 0x6a}));

    request.body = "With a picture that is not there";
    request.ordinal = test_txid("no such ordinal") + "_0";
    const size_t posted = scripted::requests(woc_path + "/tx/raw").size();
    EXPECT_EQ(send(request, seen), bob.paymail + ": error: could not load that outpoint from the chain yet. Wait a few seconds.");
    EXPECT_EQ(scripted::requests(woc_path + "/tx/raw").size(), posted) << "nothing was broadcast";
}
