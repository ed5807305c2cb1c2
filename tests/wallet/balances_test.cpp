/*
 * Checks how the wallet's balance is worked out, published and refreshed. Cached coins are summed
 * without spent, inscribed or repeated ones, and the result goes to the session, a small JSON file
 * and an event line. Discovery asks the explorer about further receive addresses in batches and
 * raises the counter in the shared session tw_vorn. That session and the coin cache are guarded by
 * wallet_mutex, so tests which start network work give the lock up first.
 */
#include "pay_test_support.h"
#include "support/test_peers.h"
#include "wallet/balances.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/coin_state.h"
#include "wallet/connect.h"
#include "wallet/hd_keys.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/payments.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_registry.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

#include <thread>

using nlohmann::json;

namespace {

// Makes a repeatable id of 64 hex digits from a small number. Only the low byte of n is used, so 1
// and 257 would give the same id.
std::string txid_of(int n) { return hex_encode(sha256(Bytes{static_cast<uint8_t>(n), 0x31})); }

// Builds an entry that looks as if its listing had just finished. With reported left at -1 there
// is no figure from the explorer, and the balance has to come from the coins.
CoinCacheEntry answered_entry(const std::string& address, std::vector<TwVornCoin> coins, int64_t reported = -1) {
    CoinCacheEntry e;
    e.address = address;
    e.coins = std::move(coins);
    e.ok = true;
    e.filtered = true;
    e.fetched_at = std::chrono::steady_clock::now();
    e.reported_balance = reported;
    return e;
}

// Derives the address from the loaded wallet, so it works only after SetUp. The derivation also
// hands out the private key, which is wiped at once because only the address is needed.
std::string receive_address(uint32_t i) {
    std::string priv, pub, address;
    EXPECT_TRUE(derive_account_key(1, i, priv, pub, address));
    wipe_string(priv);
    return address;
}

struct BalanceFixture : testing::Test {
    ScopedDataRoot root;
    EventCapture events;
    void SetUp() override {
        load_test_hd_wallet();
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        inscription_index.clear();
        indexer_failed = false;
        discovery_next_index = 0;
    }
    bool has_event(const std::string& line) { return events.has(line); }
};

}  // namespace

TEST_F(BalanceFixture, SpendableCoinsCountOnceAndSpentOrInscribedOnesNot) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    EXPECT_EQ(spendable_balance(), -1);  // nothing answered yet
    coin_cache.push_back(answered_entry("1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", {{txid_of(9), 0, 7777, 5}}));
    EXPECT_EQ(spendable_balance(), -1);  // only another address answered
    const std::string a = txid_of(1);
    // Only 5000 and 2000 count, which gives 7000. The second coin is the first one with its id in
    // reversed byte order, so it is the same output and adds nothing. The 3000 is marked spent and
    // the 1-sat coin is inscribed, both set up below. Height 0 does not keep the last coin out.
    coin_cache.push_back(answered_entry(tw_vorn.address, {{a, 0, 5000, 10},
                                                          {reverse_txid(a), 0, 5000, 10},
                                                          {txid_of(2), 1, 3000, 10},
                                                          {txid_of(3), 0, 1, 10},
                                                          {txid_of(4), 2, 2000, 0}}));
    spent_outpoints.insert(outpoint_key(txid_of(2), 1));
    InscriptionIndexEntry index;
    index.address = tw_vorn.address;
    index.outpoints.insert(outpoint_key(txid_of(3), 0));
    index.fetched_at = std::chrono::steady_clock::now();
    index.ok = true;
    inscription_index.push_back(index);
    EXPECT_EQ(spendable_balance(), 7000);
    coin_cache.back().reported_balance = 123;  // the explorer's own figure wins for the current address
    EXPECT_EQ(spendable_balance(), 123);
}

// Right after a send the explorer may have dropped the spent coins without listing the change yet.
// From 100000 less 5000 the expected balance is 95000: a measured 84000 is too far below and 95000
// is published, while 90000 is close enough to be taken as measured. Without an earlier balance or
// a send the measured figure is used.
TEST_F(BalanceFixture, PublishedBalanceWaitsForTheChangeOfASend) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    struct Case {
        int64_t last, measured, spent, published;
    } cases[] = {{100000, 84000, 5000, 95000}, {100000, 90000, 5000, 90000}, {-1, 84000, 5000, 84000},
                 {100000, 84000, 0, 84000}};
    for (const Case& c : cases) {
        coin_cache.clear();
        coin_cache.push_back(answered_entry(tw_vorn.address, {}, c.measured));
        tw_vorn.last_balance = c.last;
        publish_balance(c.spent);
        EXPECT_EQ(tw_vorn.last_balance, c.published);
        EXPECT_EQ(get_file(balance_face_path()),
                  json({{"address", tw_vorn.address}, {"sats", c.published}}).dump());
        EXPECT_TRUE(has_event("[TW-BALANCE]\x1f" + std::to_string(c.published) + "\x1fwtest"));
    }
    coin_cache.clear();
    // With an empty cache the event says -1, so listeners learn that the balance is unknown, while
    // the session keeps its figure as the base for the next send.
    publish_balance(0);
    EXPECT_TRUE(has_event("[TW-BALANCE]\x1f-1\x1fwtest"));
    EXPECT_EQ(tw_vorn.last_balance, 84000);  // an unknown balance keeps the last one
}

// The text form reports a spend only for a result that says "success"; the text comes back as it was.
TEST_F(BalanceFixture, ASpendTextIsReportedOnlyWhenItSaysSuccess) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    struct Case {
        std::string text;
        bool reported;
    } cases[] = {{"error: signing failed.", false}, {"", false}, {"success: " + txid_of(1), true}};
    for (const Case& c : cases) {
        coin_cache.clear();
        coin_cache.push_back(answered_entry(tw_vorn.address, {}, 84000));
        tw_vorn.last_balance = 100000;
        // Both amounts leave the balance: 100000 - 5000 - 200 is 94800, published instead of the
        // measured 84000. A text that reports no success leaves the 100000 untouched.
        EXPECT_EQ(report_spend(5000, 200, c.text), c.text);
        EXPECT_EQ(has_event(std::string("[TW-SPEND]\x1f") + "5000"), c.reported) << c.text;
        EXPECT_EQ(tw_vorn.last_balance, c.reported ? 94800 : 100000) << c.text;
    }
    coin_cache.clear();
}

// Texts of 24 and 36 characters are turned down before any request goes out. For an accepted
// address the balance is the sum of the listed coins, here 1500 + 500.
TEST_F(BalanceFixture, AddressBalanceChecksLengthAndSumsTheListing) {
    QM_REQUIRE_PEERS();
    ServiceScope s;
    std::string error;
    EXPECT_EQ(tw_vorn_address_balance(std::string(24, '1'), error), -1);
    EXPECT_EQ(error, "address looks wrong.");
    EXPECT_EQ(tw_vorn_address_balance(std::string(36, '1'), error), -1);
    EXPECT_EQ(scripted::requests(path_of(s.woc)).size(), 0u);
    const std::string a = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";
    scripted::route("GET", path_of(s.woc) + "/address/" + a + "/unspent/all",
                    json::array({{{"json", json::array({{{"tx_hash", txid_of(1)}, {"tx_pos", 0}, {"value", 1500}},
                                                        {{"tx_hash", txid_of(2)}, {"tx_pos", 1}, {"value", 500}}})}}}));
    EXPECT_EQ(tw_vorn_address_balance(a, error), 2000) << error;
}

TEST_F(BalanceFixture, DiscoveryAsksInBatchesAndRaisesTheReceiveCounter) {
    QM_REQUIRE_PEERS();
    ServiceScope s;
    std::string used;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        tw_vorn.recv[1] = 5;
        used = receive_address(17);
    }
    const std::string path = path_of(s.woc) + "/addresses/balance";
    // The 0.6 of address 17 is enough to count as used; the 0.4 of address 18 is not, or the
    // counter would end at 18. An empty list wrapped in "value" is a proper answer, so the pass
    // goes on.
    scripted::route("POST", path,
                    json::array({{{"json", json::array({{{"address", used}, {"balance", {{"confirmed", 0}, {"unconfirmed", 0.6}}}},
                                                        {{"address", receive_address(18)}, {"confirmed", 0.4}}})}},
                                 {{"json", {{"value", json::array()}}}}}));
    discover_receive_addresses();
    json asked = scripted::requests(path);
    // Twenty batches of twenty cover 400 addresses. The counter stood at 5, so they run from 6 to
    // 405, and the next index is 406.
    ASSERT_EQ(asked.size(), 20u);
    json first = json::parse(asked[0]["body"].get<std::string>());
    ASSERT_EQ(first["addresses"].size(), 20u);
    EXPECT_EQ(first["addresses"][0], receive_address(6));
    EXPECT_EQ(json::parse(asked[19]["body"].get<std::string>())["addresses"][19], receive_address(405));
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        EXPECT_EQ(tw_vorn.recv[1], 17u);
    }
    EXPECT_EQ(discovery_next_index, 406u);

    // The next pass asks only about what it has not asked before; a reply of another shape ends it.
    scripted::route("POST", path, json::array({{{"json", {{"result", json::array()}}}}}));
    // The pass resumes at 406 and not at 18, just after the raised counter. The failed batch does
    // not move the index, so the same addresses are asked about again next time.
    discover_receive_addresses();
    asked = scripted::requests(path);
    ASSERT_EQ(asked.size(), 21u);
    EXPECT_EQ(json::parse(asked[20]["body"].get<std::string>())["addresses"][0], receive_address(406));
    EXPECT_EQ(discovery_next_index, 406u);

    uint32_t highest = 0;
    EXPECT_TRUE(post_balance_batch({}, highest));
    scripted::route("POST", path, json::array({{{"json", json::array({{{"address", 7}, {"confirmed", 5}}})}}}));
    // An address that is a number and not text makes the whole batch fail, whereas an empty batch
    // succeeds.
    EXPECT_FALSE(post_balance_batch({{1, used}}, highest));
}

TEST_F(BalanceFixture, DisconnectDoesNotWaitForADiscoveryAndItsLateAnswersAreDropped) {
    QM_REQUIRE_PEERS();
    ServiceScope s;
    std::string used;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        tw_vorn.recv[1] = 5;
        used = receive_address(8);
    }
    const std::string path = path_of(s.woc) + "/addresses/balance";
    // The first reply takes 3 seconds, twice the time the disconnect is allowed. Applied late, it
    // would raise the counter to 8 in a session that no longer has a wallet.
    scripted::route("POST", path,
                    json::array({{{"json", json::array({{{"address", used}, {"confirmed", 5}}})}, {"delay", 3}},
                                 {{"json", {{"result", json::array()}}}}}));
    std::thread discovery(discover_receive_addresses);
    // The clock starts only once the request has arrived, so the disconnect surely meets a
    // discovery that is waiting for its answer.
    wait_for_requests(path, 1, 10);
    const auto start = std::chrono::steady_clock::now();
    tw_vorn_disconnect();
    const auto waited = std::chrono::steady_clock::now() - start;
    // Joined before wallet_mutex is taken below, because the discovery may need the lock to
    // finish.
    discovery.join();
    EXPECT_LT(waited, std::chrono::milliseconds(1500)) << "the disconnect waited for the balance request";
    EXPECT_EQ(discovery_next_index, 0u);
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    EXPECT_EQ(tw_vorn.recv[1], 0u);
}

TEST_F(BalanceFixture, WalletFieldsFromTheCompanionOnlyRaiseCounters) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    tw_vorn.recv = {5, 2, 0, 0, 0, 7};
    tw_vorn.paymail = "kept";
    tw_vorn.ord_avatar = "old";
    // 3 is below 5 and is ignored, 9 replaces 2, and 1.5 is no whole number and changes nothing.
    // Counters beyond the end of the list stay. A field of the wrong type is emptied, as
    // ord_avatar is, while an absent one such as paymail is kept.
    put_file(wallet_file_path("wtest"), json({{"recv", {3, 9, 1.5}}, {"ord_avatar", 5}}).dump());
    const std::string before = tw_vorn.address;
    reload_wallet_fields();
    EXPECT_EQ(tw_vorn.recv[0], 5u);
    EXPECT_EQ(tw_vorn.recv[1], 9u);
    EXPECT_EQ(tw_vorn.recv[2], 0u);
    EXPECT_EQ(tw_vorn.recv[5], 7u);
    EXPECT_EQ(tw_vorn.ord_avatar, "");
    EXPECT_EQ(tw_vorn.paymail, "kept");
    EXPECT_EQ(tw_vorn.address, before);  // the shown receive index did not move
}

TEST_F(BalanceFixture, StatusRefreshListsCoinsAndPublishesTheBalance) {
    QM_REQUIRE_PEERS();
    ServiceScope s;
    std::string me;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        me = tw_vorn.address;
        tw_vorn.recv[1] = 0;
        // A pass reaches 400 addresses beyond the counter. With the counter at 0 the last one is
        // 400, so starting at 401 leaves nothing to ask.
        discovery_next_index = 401;  // nothing left to discover
    }
    scripted::route("GET", path_of(s.woc) + "/address/" + me + "/unspent/all",
                    json::array({{{"json", json::array({{{"tx_hash", txid_of(1)}, {"tx_pos", 0}, {"value", 4200}, {"height", 7}}})}}}));
    TwVornStatus status;
    tw_vorn_refresh_status(status);
    EXPECT_TRUE(status.ok);
    EXPECT_TRUE(status.hd);
    EXPECT_TRUE(status.answered);
    EXPECT_EQ(status.address, me);
    EXPECT_EQ(status.balance, 4200);
    EXPECT_TRUE(has_event(build_event_line("[TW-VORN]", "status", me, "4200", "hd")));
    EXPECT_TRUE(has_event(build_event_line("[TW-VORN]", "paymail")));
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    EXPECT_EQ(get_file(balance_face_path()), json({{"address", me}, {"sats", 4200}}).dump());

    // An empty session gives ok false and a balance of 0, so a caller has to look at ok before
    // using the figure.
    tw_vorn = TwVornSession{};
    TwVornStatus none;
    tw_vorn_refresh_status(none);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.balance, 0);
}
