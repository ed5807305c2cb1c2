/*
 * Runs the payment functions against a scripted HTTP peer that plays the explorer and ARC, then
 * checks the returned text, the posted requests and the wallet's own marks. A case that sends
 * first scripts the broadcast replies and, where the wallet looks up its own coins, the listing
 * for its address; a TxWatcher answers the presence lookups and keeps the posted hex. The
 * signatures make txids unpredictable, so checks work back from that hex, through spent_coins or a
 * fresh hash, to the coins and the reported txid. The cases share the global wallet, and some
 * reload it between blocks to drop spent marks and change.
 */
#include "pay_test_support.h"
#include "raw_tx.h"
#include "support/test_peers.h"
#include "tx_checks.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/broadcast.h"
#include "wallet/coin_state.h"
#include "wallet/hd_keys.h"
#include "wallet/outpoints.h"
#include "wallet/payments.h"
#include "wallet/split_payment.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_hooks.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// A delay of 0 leaves the key out. A delay above the broadcast timeouts of 2 set in SetUp makes
// the wallet give up before the reply arrives, as the 3 in the late case does.
json reply(int status, const std::string& body, double delay = 0) {
    json r = {{"status", status}, {"body", body}};
    if (delay > 0) r["delay"] = delay;
    return r;
}
// Sets no HTTP status, so acceptance and refusal differ in txStatus. `extraInfo` is left out when
// empty, and the refusing cases pass a delay of 0 in place of the default 0.6.
json arc_status(const std::string& status, const std::string& extra = "", double delay = 0.6) {
    json body = {{"txStatus", status}};
    if (!extra.empty()) body["extraInfo"] = extra;
    return {{"json", body}, {"delay", delay}};
}

// Copies the address under the lock and has released its own hold on return, so a caller that
// holds no lock can go straight on to a send.
std::string current() {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    return tw_vorn.address;
}

// A well-formed P2PKH address outside the test wallet: good as a destination, refused as a source.
const std::string kPayee = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";

// The coins listed at an address: {txid seed, value, height}.
struct Listed {
    // Reduced to one byte when the txid is made, so seeds must differ within 0 to 255: 1 and 257
    // would name the same coin.
    int seed;
    int64_t value;
    int height;
};
// Hashing the seed gives the same txid on each call, so a check can name a coin without looking it
// up in the listing.
std::string listed_txid(int seed) { return hex_encode(sha256(Bytes{static_cast<uint8_t>(seed), 0x99})); }

// Each coin is listed at output 0, which is why the checks ask is_locally_spent for output 0 and
// spent_coins sets vout to 0. The route serves one address, so the coins must be listed under the
// address that is going to pay.
void list_coins(const ServiceScope& s, const std::string& address, const std::vector<Listed>& coins) {
    json list = json::array();
    for (const Listed& c : coins)
        list.push_back({{"tx_hash", listed_txid(c.seed)}, {"tx_pos", 0}, {"value", c.value}, {"height", c.height}});
    scripted::route("GET", path_of(s.woc) + "/address/" + address + "/unspent/all", json::array({{{"json", list}}}));
}

// The recorded requests are selected by path prefix; the method filter keeps any lookups under it
// out of a count of broadcasts.
json posts(const std::string& base, const std::string& path) {
    json out = json::array();
    for (const json& r : scripted::requests(path_of(base) + path))
        if (r["method"] == "POST") out.push_back(r);
    return out;
}

// The coins as the wallet would sign them, for the OpenSSL check of what was sent.
std::vector<TwVornUtxo> spent_coins(const std::string& hex, const std::vector<Listed>& listed) {
    // Holds one entry per input that matches a listed coin, in the transaction's input order
    // rather than the listing's. An input from elsewhere adds nothing, which leaves the result
    // shorter than the input list.
    std::vector<TwVornUtxo> out;
    RawTx tx;
    // This is an EXPECT because gtest's ASSERT macros need a function that returns void. After a
    // failure the loop still runs over whatever inputs were parsed.
    EXPECT_TRUE(parse_raw_tx(hex_decode(hex), tx));
    for (const RawTxInput& in : tx.inputs)
        for (const Listed& l : listed)
            if (display_txid(in.txid_le) == listed_txid(l.seed)) {
                // wallet_coin supplies the current key of the loaded wallet, so the wallet that
                // signed must still be loaded here. Its made-up txid is then replaced by the
                // listed one.
                TwVornUtxo u = wallet_coin(0, l.value);
                u.txid = listed_txid(l.seed);
                u.vout = 0;
                out.push_back(u);
            }
    return out;
}

struct PaymentFixture : testing::Test {
    ScopedDataRoot root;
    // Member initialisers run before SetUp, so these hold the values from before the test changed
    // them.
    int saved_woc = woc_broadcast_timeout, saved_arc = arc_broadcast_timeout, saved_pause = presence_pause_ms;
    // Lives as long as the fixture and so gathers lines from each block of a case; a match does
    // not tell which block raised it.
    EventCapture events;
    // gtest calls this before each case, so each one starts with a freshly loaded wallet and an
    // empty coin state.
    void SetUp() override {
        woc_broadcast_timeout = 2;
        arc_broadcast_timeout = 2;
        presence_pause_ms = 20;
        load_test_hd_wallet();
    }
    // gtest runs this even after a failed ASSERT in the body, so the short timings do not leak
    // into later tests.
    void TearDown() override {
        woc_broadcast_timeout = saved_woc;
        arc_broadcast_timeout = saved_arc;
        presence_pause_ms = saved_pause;
    }
    bool has_event(const std::string& line) { return events.has(line); }
};

}  // namespace

TEST_F(PaymentFixture, ArgumentsAreCheckedBeforeAnyRequest) {
    QM_REQUIRE_PEERS();
    ServiceScope s;
    const std::string me = current();
    EXPECT_EQ(send_from_address(me, kPayee, 0, ""), "error: amount must be positive.");
    // Both addresses are bad and the destination is the one named, which fixes the order:
    // destination before source.
    EXPECT_EQ(send_from_address("nonsense", "nonsense", 10, ""), "error: destination is not a legacy P2PKH address.");
    // A P2SH address is well formed, yet it is not the kind of address this payment can go to, so
    // it gets the same text as nonsense.
    EXPECT_EQ(send_from_address(me, "3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", 10, ""),
              "error: destination is not a legacy P2PKH address.");
    EXPECT_EQ(send_from_address("nonsense", kPayee, 10, ""), "error: source is not a legacy P2PKH address.");
    EXPECT_EQ(send_from_address(kPayee, me, 10, ""), "error: this Vorn cannot spend that address.");
    EXPECT_EQ(scripted::requests(path_of(s.woc)).size(), 0u);

    std::string txid;
    // The parser drops a trailing line end, and it needs both the success prefix and a txid after
    // it.
    EXPECT_TRUE(parse_success_txid("success: " + std::string(64, 'a') + "\r\n", txid));
    EXPECT_EQ(txid, std::string(64, 'a'));
    EXPECT_FALSE(parse_success_txid("success", txid));
    EXPECT_FALSE(parse_success_txid("ok " + std::string(64, 'a'), txid));
}

TEST_F(PaymentFixture, APaymentIsSignedSentRecordedAndReported) {
    QM_REQUIRE_PEERS();
    ServiceScope s;
    const std::string me = current();
    const std::vector<Listed> coins = {{1, 40000, 100}};
    list_coins(s, me, coins);
    // The explorer's 500 leaves ARC as the only service that takes the payment; the watcher's
    // `true` then lets the explorer show it.
    scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(500, "busy")}));
    scripted::route("POST", path_of(s.arc) + "/v1/tx", json::array({arc_status("SEEN_ON_NETWORK")}));
    TxWatcher watch(s, {{true}});
    // Only the start is compared, since the txid is not known beforehand. rfind with position 0
    // matches at the start of the text or not at all.
    EXPECT_EQ(send_from_address(me, kPayee, 20000, "").rfind("success: ", 0), 0u);
    ASSERT_EQ(watch.seen().size(), 1u);
    expect_all_inputs_verify(hex_decode(watch.seen()[0]), spent_coins(watch.seen()[0], coins));
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        EXPECT_TRUE(is_locally_spent(listed_txid(1), 0));
    }
    // The event carries the amount paid, not the 40,000 of the coin. The digits stand in a
    // separate literal because "\x1f20000" would be read as one long hex escape.
    EXPECT_TRUE(has_event(std::string("[TW-SPEND]\x1f") + "20000"));
}

TEST_F(PaymentFixture, ASendThatTimedOutButLandedIsRecognisedNotPaidAgain) {
    QM_REQUIRE_PEERS();
    ServiceScope s;
    const std::string me = current();
    // Coin 2 alone exceeds the amount, so a wallet that gave up on the first transaction would
    // have the means to pay a second time.
    const std::vector<Listed> coins = {{1, 40000, 100}, {2, 30000, 100}};
    list_coins(s, me, coins);
    // The explorer takes it but answers too late; ARC has not heard of the parent yet.
    scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(200, "late", 3)}));
    scripted::route("POST", path_of(s.arc) + "/v1/tx", json::array({arc_status("REJECTED", "Missing inputs", 0)}));
    TxWatcher watch(s, {{false, true}});  // not yet right after the failure, there at the next pass
    std::string result = send_from_address(me, kPayee, 20000, "");
    ASSERT_EQ(watch.seen().size(), 1u) << "a second transaction was built";
    // A txid is the double SHA-256 of the raw transaction, shown in reverse byte order.
    Bytes id = sha256d(hex_decode(watch.seen()[0]));
    std::reverse(id.begin(), id.end());
    EXPECT_EQ(result, "success: " + hex_encode(id));
    // One post to each service shows that nothing was broadcast again: the later lookup alone
    // turned the failure into a success.
    EXPECT_EQ(posts(s.woc, "/tx/raw").size(), 1u);
    EXPECT_EQ(posts(s.arc, "/v1/tx").size(), 1u);
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    EXPECT_EQ(last_broadcast_txid, hex_encode(id));
}

TEST_F(PaymentFixture, ADoubleSpendMovesToOtherCoinsAndAlreadyKnownDoesNot) {
    QM_REQUIRE_PEERS();
    {
        ServiceScope s("ds/");
        const std::string me = current();
        const std::vector<Listed> coins = {{1, 40000, 100}, {2, 30000, 100}};
        list_coins(s, me, coins);
        // Replies are taken in order, one per post. The first transaction spends coin 1 and both
        // services report a conflict; the second spends coin 2, gets 500 here and SEEN_ON_NETWORK
        // from ARC.
        scripted::route("POST", path_of(s.woc) + "/tx/raw",
                        json::array({reply(400, "258: txn-mempool-conflict"), reply(500, "busy")}));
        scripted::route("POST", path_of(s.arc) + "/v1/tx",
                        json::array({arc_status("DOUBLE_SPEND_ATTEMPTED", "", 0), arc_status("SEEN_ON_NETWORK")}));
        TxWatcher watch(s, {{false}, {true}});
        std::string result = send_from_address(me, kPayee, 20000, "");
        EXPECT_EQ(result.rfind("success: ", 0), 0u) << result;
        auto seen = watch.seen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(spent_coins(seen[0], coins)[0].txid, listed_txid(1));
        EXPECT_EQ(spent_coins(seen[1], coins)[0].txid, listed_txid(2));
        for (const auto& hex : seen) expect_all_inputs_verify(hex_decode(hex), spent_coins(hex, coins));
    }
    // Empties the coin state, so the next block starts without the spent marks and change of the
    // one above.
    load_test_hd_wallet();
    {
        ServiceScope s("known/");
        const std::string me = current();
        const std::vector<Listed> coins = {{3, 40000, 100}, {4, 30000, 100}};
        list_coins(s, me, coins);
        // A 400 with this text means that the network already holds the transaction, so it counts
        // as sent: no post to ARC and no second transaction may follow.
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(400, "txn-already-in-mempool", 0.6)}));
        TxWatcher watch(s, {{true}});
        EXPECT_EQ(send_from_address(me, kPayee, 20000, "").rfind("success: ", 0), 0u);
        EXPECT_EQ(watch.seen().size(), 1u);
        EXPECT_EQ(posts(s.arc, "/v1/tx").size(), 0u);
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        EXPECT_TRUE(is_locally_spent(listed_txid(3), 0));
        // Coin 4 still being free confirms that no replacement was built from it.
        EXPECT_FALSE(is_locally_spent(listed_txid(4), 0));
    }
}

TEST_F(PaymentFixture, RefusalsEndInTheirTextsAndLeaveCoinsUnspent) {
    QM_REQUIRE_PEERS();
    {
        ServiceScope s("html/");
        const std::string me = current();
        list_coins(s, me, {{1, 40000, 100}});
        // A 200 alone does not count as acceptance: the body is a web page, not a txid.
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(200, "<html>Gateway</html>")}));
        EXPECT_EQ(send_from_address(me, kPayee, 20000, ""), kNotTakenError);
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        EXPECT_FALSE(is_locally_spent(listed_txid(1), 0));
    }
    load_test_hd_wallet();
    {
        ServiceScope s("missing/");
        const std::string me = current();
        // Each coin alone exceeds the 20,000, so a refused payment can be rebuilt from another
        // one. The three ARC posts counted below show where the wallet stops.
        list_coins(s, me, {{1, 40000, 100}, {2, 30000, 100}, {3, 25000, 100}});
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(500, "busy")}));
        scripted::route("POST", path_of(s.arc) + "/v1/tx", json::array({arc_status("REJECTED", "Missing inputs", 0)}));
        EXPECT_EQ(send_from_address(me, kPayee, 20000, ""), "error: broadcast failed after retry.");
        EXPECT_EQ(posts(s.arc, "/v1/tx").size(), 3u);
    }
}

// A service took the transaction but the explorer cannot be asked yet: the send went, so it is
// recorded and reported as sent, with the txid and the warning not to pay again.
TEST_F(PaymentFixture, ASendTheExplorerCannotConfirmYetCountsAsSent) {
    QM_REQUIRE_PEERS();
    // Takes hex, unlike the txid_of in raw_tx.cpp, which takes raw bytes.
    auto txid_of = [](const std::string& hex) {
        Bytes id = sha256d(hex_decode(hex));
        std::reverse(id.begin(), id.end());
        return hex_encode(id);
    };
    {
        ServiceScope s("one/");
        const std::string me = current();
        list_coins(s, me, {{1, 40000, 100}, {2, 30000, 100}});
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(500, "busy")}));
        scripted::route("POST", path_of(s.arc) + "/v1/tx", json::array({arc_status("SEEN_ON_NETWORK")}));
        // With 500 the lookup is left undecided; a 404 would say that the transaction is not
        // there, which is a different outcome from "not confirmed yet".
        TxWatcher watch(s, {{false}}, 500);
        const std::string result = send_from_address(me, kPayee, 20000, "");
        ASSERT_EQ(watch.seen().size(), 1u) << result;
        const std::string txid = txid_of(watch.seen()[0]);
        EXPECT_EQ(result, "success: " + txid + " sent, not confirmed yet. Do not pay again until it shows.");
        std::string parsed;
        // The txid must be readable even with the warning behind it, so callers can use the same
        // parser for both success texts.
        EXPECT_TRUE(parse_success_txid(result, parsed));
        EXPECT_EQ(parsed, txid);
        // An undecided lookup must not lead to another broadcast.
        EXPECT_EQ(posts(s.arc, "/v1/tx").size(), 1u);
        EXPECT_TRUE(has_event(std::string("[TW-SPEND]\x1f") + "20000"));
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        EXPECT_TRUE(is_locally_spent(listed_txid(1), 0));
        EXPECT_EQ(last_broadcast_txid, txid);
        EXPECT_EQ(last_send_txid, txid);
        EXPECT_FALSE(pending_change.empty());  // the change is kept for the next payment
        EXPECT_GE(tw_vorn.last_balance, 0);    // the balance was published
    }
    load_test_hd_wallet();
    {
        // A split whose second part is not confirmed yet was paid in full.
        ServiceScope s("split/");
        Hash160 dest{}, change{};
        ASSERT_TRUE(base58check_decode(kPayee, dest.data()));
        ASSERT_TRUE(base58check_decode(current(), change.data()));
        std::vector<TwVornUtxo> coins;
        // Height 0 makes the coins unconfirmed, and at most 20 of those go into one transaction,
        // so 25 coins paying 22,000 need two parts.
        for (int i = 0; i < 25; ++i) coins.push_back(wallet_coin(400 + i, 1000, 0));
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(500, "busy")}));
        scripted::route("POST", path_of(s.arc) + "/v1/tx", json::array({arc_status("SEEN_ON_NETWORK")}));
        // The first part is found; the second meets a 500 on lookup.
        TxWatcher watch(s, {{true}, {false}}, 500);
        WalletLock lock(wallet_mutex);
        int64_t fee = 0;
        std::vector<PaymentAttempt> attempts;
        SendOutcome outcome = send_split(lock, coins, dest, change, 22000, fee, &attempts);
        ASSERT_EQ(attempts.size(), 2u) << outcome.text;
        // One unconfirmed part makes the whole outcome unconfirmed, but not partial, since both
        // parts were taken.
        EXPECT_EQ(outcome.status, SendStatus::unconfirmed);
        EXPECT_FALSE(outcome.partial);
        // The text names the first part's txid even though the second is the one still
        // unconfirmed.
        EXPECT_EQ(outcome.text, sent_text(SendStatus::unconfirmed, attempts[0].txid));
        EXPECT_GT(fee, 0);
        for (const PaymentAttempt& a : attempts) EXPECT_TRUE(is_locally_spent(a.inputs[0].txid, a.inputs[0].vout));
    }
    load_test_hd_wallet();
    {
        ServiceScope s("outputs/");
        list_coins(s, current(), {{6, 30000, 100}});
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(500, "busy")}));
        scripted::route("POST", path_of(s.arc) + "/v1/tx", json::array({arc_status("SEEN_ON_NETWORK")}));
        TxWatcher watch(s, {{false}}, 500);
        // pay_outputs expects the caller to hold this lock and takes it by argument. Keeping it
        // afterwards also makes the balance read below the one that was published.
        WalletLock lock(wallet_mutex);
        uint8_t h[20];
        ASSERT_TRUE(base58check_decode(kPayee, h));
        const std::string result = pay_outputs(lock, {TxOutput{5000, p2pkh_script(h)}});
        ASSERT_EQ(watch.seen().size(), 1u) << result;
        EXPECT_EQ(result, sent_text(SendStatus::unconfirmed, txid_of(watch.seen()[0])));
        EXPECT_TRUE(is_locally_spent(listed_txid(6), 0));
        // The balance line has two fields after its tag, the balance and the wallet id, each
        // preceded by \x1f.
        EXPECT_TRUE(has_event(std::string("[TW-BALANCE]\x1f") + std::to_string(tw_vorn.last_balance) + "\x1f" +
                              tw_vorn.bound_wallet_id));
    }
}

TEST_F(PaymentFixture, SplitPaysInBatchesAndReportsAPartialPayment) {
    QM_REQUIRE_PEERS();
    Hash160 dest{}, change{};
    ASSERT_TRUE(base58check_decode(kPayee, dest.data()));
    ASSERT_TRUE(base58check_decode(current(), change.data()));
    auto unconfirmed = [](int first, int n, int64_t sats) {
        std::vector<TwVornUtxo> coins;
        for (int i = 0; i < n; ++i) coins.push_back(wallet_coin(first + i, sats, 0));
        return coins;
    };
    WalletLock lock(wallet_mutex);
    // Starts at -1 so that the 0 checked below can only come from send_split itself.
    int64_t fee = -1;
    // Nothing can be planned: 3 coins of 10 sats (est 54), or an amount beyond three batches.
    EXPECT_EQ(send_split(lock, unconfirmed(1, 3, 10), dest, change, 5, fee).text, "");
    EXPECT_EQ(fee, 0);
    // The 70 coins hold 70,000, more than the 65,000 asked for, but three batches of 20 coins
    // reach only 60,000. The empty text means that no plan was found, as opposed to a failed send.
    EXPECT_EQ(send_split(lock, unconfirmed(1, 70, 1000), dest, change, 65000, fee).text, "");
    {
        ServiceScope s("two/");
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(500, "busy")}));
        scripted::route("POST", path_of(s.arc) + "/v1/tx", json::array({arc_status("SEEN_ON_NETWORK")}));
        TxWatcher watch(s, {{true}, {true}});
        // Twenty coins hold 20,000, short of the 22,000, so the other five must go into a second
        // transaction. The 3,000 left over is what fees and change can come from.
        std::vector<TwVornUtxo> coins = unconfirmed(100, 25, 1000);
        std::vector<PaymentAttempt> attempts;
        std::string result = send_split(lock, coins, dest, change, 22000, fee, &attempts).text;
        auto seen = watch.seen();
        ASSERT_EQ(seen.size(), 2u) << result;
        Bytes id = sha256d(hex_decode(seen[0]));
        std::reverse(id.begin(), id.end());
        // A split that went through reports only the txid of its first transaction.
        EXPECT_EQ(result, "success: " + hex_encode(id));
        EXPECT_GT(fee, 0);
        ASSERT_EQ(attempts.size(), 2u);
        EXPECT_EQ(attempts[0].inputs.size(), 20u);  // the builder's limit of unconfirmed coins
        // The parts add up to exactly the amount asked for; fees come on top and are not taken out
        // of the payee's share.
        EXPECT_EQ(attempts[0].amount + attempts[1].amount, 22000);
        for (size_t i = 0; i < 2; ++i) expect_all_inputs_verify(hex_decode(seen[i]), attempts[i].inputs);
    }
    {
        ServiceScope s("partial/");
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(500, "busy")}));
        // The second post is refused after the first part has gone. That part cannot be called
        // back, so the result must give its txid and amount along with the reason the rest failed.
        scripted::route("POST", path_of(s.arc) + "/v1/tx",
                        json::array({arc_status("SEEN_ON_NETWORK"), arc_status("REJECTED", "bad-txns", 0)}));
        TxWatcher watch(s, {{true}, {false}});
        std::vector<PaymentAttempt> attempts;
        std::string result = send_split(lock, unconfirmed(200, 25, 1000), dest, change, 22000, fee, &attempts).text;
        ASSERT_EQ(attempts.size(), 2u) << result;
        EXPECT_EQ(result, "error: sent " + attempts[0].txid + " (" + std::to_string(attempts[0].amount) +
                              " sats). The rest did not go. error: broadcast failed: REJECTED: bad-txns");
        EXPECT_TRUE(is_locally_spent(attempts[0].inputs[0].txid, attempts[0].inputs[0].vout));
        // The coins of the refused part stay available, while those of the part that went are
        // marked spent.
        EXPECT_FALSE(is_locally_spent(attempts[1].inputs[0].txid, attempts[1].inputs[0].vout));
    }
    {
        ServiceScope s("first/");
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(500, "busy")}));
        scripted::route("POST", path_of(s.arc) + "/v1/tx", json::array({arc_status("REJECTED", "bad-txns", 0)}));
        // When the first part is refused nothing has been paid, so the plain broadcast error comes
        // back without the "sent" wording, and the fee is 0.
        EXPECT_EQ(send_split(lock, unconfirmed(300, 25, 1000), dest, change, 22000, fee).text,
                  "error: broadcast failed: REJECTED: bad-txns");
        EXPECT_EQ(fee, 0);
    }
}

TEST_F(PaymentFixture, PayOutputsSpendsTheWalletAndExplainsAnEmptyOne) {
    QM_REQUIRE_PEERS();
    {
        ServiceScope s("empty/");
        WalletLock lock(wallet_mutex);
        uint8_t h[20];
        ASSERT_TRUE(base58check_decode(kPayee, h));
        EXPECT_EQ(pay_outputs(lock, {TxOutput{5000, p2pkh_script(h)}}), "error: you have 0 in your Vorn wallet.");
        // The caller must get the lock back in the state it was passed in, on the error path too.
        EXPECT_TRUE(lock.owns_lock());
        // A known balance without a listed coin selects the other text: with 0 the wallet is
        // called empty, with 9,000 the user is told to wait.
        tw_vorn.last_balance = 9000;
        EXPECT_EQ(pay_outputs(lock, {TxOutput{5000, p2pkh_script(h)}}),
                  "error: Vorn can see the balance, but not a coin it can spend yet. Try again in a few seconds.");
        EXPECT_EQ(posts(s.woc, "/tx/raw").size(), 0u);
    }
    load_test_hd_wallet();
    {
        ServiceScope s("paid/");
        const std::vector<Listed> coins = {{5, 30000, 100}};
        list_coins(s, current(), coins);
        scripted::route("POST", path_of(s.woc) + "/tx/raw", json::array({reply(500, "busy")}));
        scripted::route("POST", path_of(s.arc) + "/v1/tx", json::array({arc_status("SEEN_ON_NETWORK")}));
        TxWatcher watch(s, {{true}});
        WalletLock lock(wallet_mutex);
        uint8_t h[20];
        ASSERT_TRUE(base58check_decode(kPayee, h));
        // The second output has value 0 and a script that is not P2PKH; it must reach the
        // transaction in its place, not be dropped or merged.
        std::string result = pay_outputs(lock, {TxOutput{5000, p2pkh_script(h)}, TxOutput{0, Bytes{0x00, 0x6A}}});
        EXPECT_EQ(result.rfind("success: ", 0), 0u) << result;
        ASSERT_EQ(watch.seen().size(), 1u);
        expect_all_inputs_verify(hex_decode(watch.seen()[0]), spent_coins(watch.seen()[0], coins));
        RawTx tx;
        ASSERT_TRUE(parse_raw_tx(hex_decode(watch.seen()[0]), tx));
        ASSERT_EQ(tx.outputs.size(), 3u);  // the two asked for, then the change
        EXPECT_EQ(tx.outputs[0].value, 5000);
        EXPECT_EQ(tx.outputs[1].value, 0);
        EXPECT_TRUE(is_locally_spent(listed_txid(5), 0));
    }
}

TEST_F(PaymentFixture, ChangeNeverLandsOnAHouseOracle) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // The oracle table is global, so it is copied here and put back at the end.
    auto saved = house_oracles;
    Hash160 hash{};
    std::string error;
    ASSERT_TRUE(pick_change_hash(hash, error));
    Hash160 current_hash{};
    ASSERT_TRUE(base58check_decode(tw_vorn.address, current_hash.data()));
    EXPECT_EQ(hash, current_hash);
    // the current address is an oracle: receive address 0 (the same here) is one too, so none is left
    house_oracles[0][0] = tw_vorn.address;
    EXPECT_FALSE(pick_change_hash(hash, error));
    EXPECT_EQ(error, "change would land on a house oracle.");
    // With this index at 1, the pick has an address other than the oracle to fall back on: the one
    // derive_account_key(1, 1) returns.
    tw_vorn.recv[1] = 1;
    std::string priv, pub, second;
    ASSERT_TRUE(derive_account_key(1, 1, priv, pub, second));
    ASSERT_TRUE(pick_change_hash(hash, error));
    Hash160 second_hash{};
    ASSERT_TRUE(base58check_decode(second, second_hash.data()));
    EXPECT_EQ(hash, second_hash);
    house_oracles = saved;
}
