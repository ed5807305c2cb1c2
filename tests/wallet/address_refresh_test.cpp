// Refreshing watched addresses against the scripted explorer and indexer: balances, stale-only
// refreshes, the bounded parallel run, a wallet change while the lock is released, the pending
// change the chain contradicts, and the indexer's coins.
#include "wallet/address_refresh.h"

#include "core/service_settings.h"
#include "pay_test_support.h"
#include "support/test_data.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_test_support.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

using nlohmann::json;

namespace {

// Gives each test its own data root, scripted chain and one loaded wallet. The coin state is
// global, so it is reset both before the wallet is loaded and after the test; otherwise entries or
// spent marks of one test would show up in the next. r0 can be filled only once SetUp runs.
struct Refresh : testing::Test {
    ScopedDataRoot data;
    ChainScope chain;
    std::string r0;
    void SetUp() override {
        reset_coin_globals();
        load_test_wallet("w1700000000000", 1);
        r0 = fixed_address(0);
    }
    void TearDown() override { reset_coin_globals(); }
    std::vector<std::string> own() {
        std::vector<std::string> list;
        own_addresses(list);
        return list;
    }
    // Returns a pointer into coin_cache itself, or null when the address has no entry. Look an
    // entry up after the last change to the cache, because a refresh or a clear may leave an older
    // pointer dangling.
    const CoinCacheEntry* entry(const std::string& address) {
        for (const auto& e : coin_cache)
            if (e.address == address) return &e;
        return nullptr;
    }
    Hash160 hash(const std::string& address) {
        Hash160 h{};
        address_hash160(address, h);
        return h;
    }
};

}  // namespace

// Each field is first moved off its starting value, so one that the destroy call forgets shows up.
// The balance has to return to -1, not 0, because 0 is a real answer while -1 means that no figure
// is known.
TEST(AddressRefreshJob, DestroyedJobIsFreshAgain) {
    AddressRefresh job;
    job.drop_mempool_spent = true;
    job.address = "1Addr";
    job.coins.resize(2);
    job.ok = job.inscriptions_ok = job.complete = true;
    job.inscription_outpoints.insert("ab:0");
    job.balance = 900;
    destroy_address_refresh(job);
    EXPECT_TRUE(job.address.empty());
    EXPECT_TRUE(job.coins.empty());
    EXPECT_TRUE(job.inscription_outpoints.empty());
    EXPECT_FALSE(job.ok || job.inscriptions_ok || job.complete || job.drop_mempool_spent);
    EXPECT_EQ(job.balance, -1);
}

// A usable figure needs a numeric, non-negative "confirmed" in an object sent with status 200.
// "unconfirmed" is optional and is ignored when it isn't a number: 10 with "x" gives 10. The sum
// never falls below zero, so 1000 - 1500 gives 0, and a fraction is cut off, so 1000.9 gives 1000.
// The other replies give -1.
TEST_F(Refresh, BalanceTable) {
    QM_REQUIRE_PEERS();
    struct Row {
        json reply;
        int64_t balance;
    } rows[] = {
        {ok_json(read_test_json("wallet/chain/balance.json")), 248500},
        {ok_json({{"confirmed", 1000}, {"unconfirmed", -1500}}), 0},
        {ok_json({{"confirmed", "1000"}, {"unconfirmed", 5}}), -1},
        {ok_json({{"confirmed", 1000.9}}), 1000},
        {ok_json({{"confirmed", -1}, {"unconfirmed", 5}}), -1},
        {ok_json({{"confirmed", 10}, {"unconfirmed", "x"}}), 10},
        {status_reply(404, "{\"confirmed\":5}"), -1},
        {status_reply(200, "confirmed: 5"), -1},
        {ok_json(json::array({5})), -1},
    };
    int n = 0;
    for (const Row& r : rows) {
        // A new address for each row gives each reply its own route, so no row can be answered by
        // the reply of another.
        const std::string address = numbered("1addr", n++);
        chain.woc("/address/" + address + "/balance", {r.reply});
        EXPECT_EQ(fetch_address_balance(address), r.balance) << r.reply.dump();
    }
    EXPECT_EQ(fetch_address_balance(""), -1);
}

TEST_F(Refresh, FreshEntriesAreNotListedAgain) {
    QM_REQUIRE_PEERS();
    // The entries hold no coins at all and still count as fresh: an empty address is a valid
    // answer and is not a reason to ask again.
    for (const auto& a : own()) update_coin_cache(a, {}, true, false, true, -1);
    WalletLock lock(wallet_mutex);
    std::string error;
    EXPECT_TRUE(refresh_stale_addresses(lock, error));
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_TRUE(chain.woc_requests().empty());
}

// Follows one address through the whole chain of requests: two listing pages, the unconfirmed
// history, the transactions behind it and the balance. Coins spent by mempool transactions and
// coins marked spent here are both taken out before the entry is stored, which is what lets it
// count as fresh.
TEST_F(Refresh, StaleAddressesAreListedStrippedAndMerged) {
    QM_REQUIRE_PEERS();
    const std::string base = "/address/" + r0;
    chain.woc(base + "/unspent/all", {ok_json(read_test_json("wallet/chain/unspent_all_page1.json"))});
    // The second page is reached only if the token from the first goes into the query
    // percent-encoded; sent raw, it would miss this route and the listing would stay incomplete.
    chain.woc(base + "/unspent/all?token=eyJvIjoxMDB9%2B%2F%3D", {ok_json(read_test_json("wallet/chain/unspent_all_page2.json"))});
    chain.woc(base + "/unconfirmed/history", {ok_json(read_test_json("wallet/chain/unconfirmed_history.json"))});
    chain.woc("/txs", {ok_json(read_test_json("wallet/chain/txs_batch.json"))}, "POST");
    chain.woc(base + "/balance", {ok_json(read_test_json("wallet/chain/balance.json"))});
    mark_spent(label_txid("d"), 0);  // spent by this program just now: kept out of the cache
    WalletLock lock(wallet_mutex);
    std::string error;
    ASSERT_TRUE(refresh_stale_addresses(lock, error)) << error;
    const CoinCacheEntry* e = entry(r0);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->coins.size(), 1u) << "a:1 is spent in the mempool, d:0 locally, b:0 remains";
    EXPECT_EQ(e->coins[0].txid, label_txid("b"));
    EXPECT_EQ(e->reported_balance, 248500);
    EXPECT_TRUE(coin_cache_fresh(r0));
    // the other addresses answered nothing: entries that are not ok
    for (const auto& a : own()) {
        if (a == r0) continue;
        EXPECT_FALSE(entry(a)->ok) << a;
    }
    // no indexer was asked, so every 1-sat coin is held back for a while
    EXPECT_TRUE(indexer_failed);
    // An index entry is made for each own address even though no indexer answered, so the number
    // of entries says nothing about success.
    EXPECT_EQ(inscription_index.size(), own().size());
}

TEST_F(Refresh, AtMostEightListingsRunAtOnce) {
    QM_REQUIRE_PEERS();
    tw_vorn.recv[1] = 15;  // 16 receive addresses and the identity
    const auto addresses = own();
    ASSERT_EQ(addresses.size(), 17u);
    // The delay keeps each request open long enough to overlap with others. With instant replies
    // even a parallel run could look like one request at a time, and the lower bound checked below
    // would fail.
    for (const auto& a : addresses) chain.woc("/address/" + a + "/unspent/all", {{{"status", 404}, {"delay", 0.4}}});
    WalletLock lock(wallet_mutex);
    std::string error;
    EXPECT_TRUE(refresh_stale_addresses(lock, error));
    // what the peer saw: each request from its arrival to its reply, and the most of them at once
    std::vector<std::pair<double, int>> edges;
    for (const auto& r : chain.woc_requests("/address/")) {
        ASSERT_TRUE(r["end"].is_number()) << r.dump();
        edges.emplace_back(r["start"].get<double>(), 1);
        edges.emplace_back(r["end"].get<double>(), -1);
    }
    std::sort(edges.begin(), edges.end());  // at equal times an end (-1) comes before a start
    int running = 0, most = 0;
    // Sweeps over the sorted edges while keeping the number of open requests. Requests lasting
    // from 0.0 to 0.4 and from 0.1 to 0.5 give 1, 2, 1, 0, so the most is 2. The addition happens
    // inside the call to max, so the peak is taken after each edge has been counted.
    for (const auto& e : edges) most = std::max(most, running += e.second);
    EXPECT_LE(most, 8);
    EXPECT_GT(most, 1) << "the listings ran one after another";
    // every address was asked, and each one that got no answer is reported failed
    for (const auto& a : addresses) {
        EXPECT_FALSE(chain.woc_requests("/address/" + a + "/").empty()) << a;
        const CoinCacheEntry* e = entry(a);
        ASSERT_NE(e, nullptr) << a;
        EXPECT_FALSE(e->ok) << a;
    }
}

// The refresh lets go of the lock while it waits for the network, so the session can change under
// it. It must notice this after taking the lock again, and must not store coins of the old wallet
// under the new one.
TEST_F(Refresh, WalletChangedWhileTheLockWasReleased) {
    QM_REQUIRE_PEERS();
    chain.woc("/address/" + r0 + "/unspent/all", {{{"status", 200}, {"json", json::array()}, {"delay", 0.6}}});
    for (int variant = 0; variant < 2; ++variant) {
        coin_cache.clear();
        std::thread other([&] {
            // The pause lets the main thread take the lock and send its request first. The reply
            // takes 600 ms, so a change made after about 200 ms falls inside the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::lock_guard<std::recursive_mutex> guard(wallet_mutex);
            if (variant == 0) tw_vorn.bound_wallet_id = "w1800000000000";  // switched to another wallet
            else tw_vorn = TwVornSession{};                                 // disconnected
        });
        WalletLock lock(wallet_mutex);
        std::string error;
        EXPECT_FALSE(refresh_stale_addresses(lock, error));
        // The lock has to go before the join: if the other thread is still waiting for
        // wallet_mutex, joining it with the lock held would never end.
        lock.unlock();
        other.join();
        EXPECT_EQ(error, "wallet changed.");
        EXPECT_TRUE(coin_cache.empty()) << "the answers are thrown away";
        // Both variants damage the session, so the wallet is loaded again before the next round.
        load_test_wallet("w1700000000000", 1);
    }
    // with no wallet at all the refresh does not start
    tw_vorn = TwVornSession{};
    WalletLock lock(wallet_mutex);
    std::string error;
    EXPECT_FALSE(refresh_stale_addresses(lock, error));
    EXPECT_EQ(error, "no wallet");
}

// Decides what happens to a change coin that was recorded but may not exist. A row stays if the
// explorer lists it or if it belongs to another address. Otherwise it stays only for the latest
// send, while that send is recent and the explorer has not denied it. An unclear answer counts in
// favour of the row, since dropping it would hide real money.
TEST_F(Refresh, PendingChangeTheChainContradicts) {
    QM_REQUIRE_PEERS();
    const Hash160 h0 = hash(r0);
    const std::string send = label_txid("send");
    const TwVornCoin listed{label_txid("listed"), 0, 900, 1};
    const TwVornCoin marked{label_txid("marked"), 0, 700, 1};  // listed, and spent by this program
    // A null reply means that no route is set, which goes with a low request count. The explorer
    // is asked for the hex first; a 404 there settles the matter with one request, while a 500
    // leads to a second request for the transaction. At 20 seconds after the send the row goes
    // without a question.
    struct Row {
        const char* what;
        PendingChange row;
        int seconds_since_send;
        json hex_reply, tx_reply;
        bool kept;
        size_t requests;
    } rows[] = {
        {"listed", {label_txid("listed"), 0, 900, 0, "", "", h0}, 5, json(), json(), true, 0},
        {"another address", {label_txid("x"), 0, 900, 0, "", "", hash(fixed_address(8))}, 5, json(), json(), true, 0},
        {"not the last send", {label_txid("old"), 0, 900, 0, "", "", h0}, 5, json(), json(), false, 0},
        {"last send, found", {send, 1, 900, 0, "", "", h0}, 5, ok_json(std::string(64, 'a')), json(), true, 1},
        {"last send, undetermined", {send, 1, 900, 0, "", "", h0}, 5, status_reply(500), status_reply(502), true, 2},
        {"last send, 20 s on", {send, 1, 900, 0, "", "", h0}, 20, json(), json(), false, 0},
        {"last send, not found", {send, 1, 900, 0, "", "", h0}, 5, status_reply(404), json(), false, 1},
    };
    int n = 0;
    for (const Row& r : rows) {
        const std::string prefix = numbered("/case", n++);
        // A separate path prefix for each row lets the requests be counted per row, without those
        // of earlier rows.
        woc_base = scripted::https_url(chain.woc_path + prefix);
        if (!r.hex_reply.is_null()) scripted::route("GET", chain.woc_path + prefix + "/tx/" + send + "/hex", json::array({r.hex_reply}));
        if (!r.tx_reply.is_null()) scripted::route("GET", chain.woc_path + prefix + "/tx/" + send, json::array({r.tx_reply}));
        pending_change = {r.row};
        last_send_txid = send;
        last_send_at = std::chrono::steady_clock::now() - std::chrono::seconds(r.seconds_since_send);
        // Each row starts with the same single spent mark, because a row in which the send is
        // denied takes the mark away.
        spent_outpoints.clear();
        mark_spent(marked.txid, marked.vout);
        check_pending_change(r0, {listed, marked});
        EXPECT_EQ(pending_change.size(), r.kept ? 1u : 0u) << r.what;
        EXPECT_EQ(scripted::requests(chain.woc_path + prefix).size(), r.requests) << r.what;
        // only a send the network never saw gives the listed coins back
        EXPECT_EQ(is_locally_spent(marked.txid, 0), std::string(r.what) != "last send, not found") << r.what;
    }
    // a locally spent row is dropped even when listed
    pending_change = {rows[0].row};
    mark_spent(listed.txid, listed.vout);
    check_pending_change(r0, {listed, marked});
    EXPECT_TRUE(pending_change.empty());
    EXPECT_EQ(json::parse(get_file(change_snapshot_path()))["coins"], json::array()) << "saved when rows went";
}

// Without a probe, merging asks the explorer about the latest send itself, with the lock held.
TEST_F(Refresh, FinishedJobsMergeAndAskAboutTheLatestSendWithoutAProbe) {
    QM_REQUIRE_PEERS();
    const std::string send = label_txid("send");
    const std::string prefix = numbered("/merge", 0);
    woc_base = scripted::https_url(chain.woc_path + prefix);
    scripted::route("GET", chain.woc_path + prefix + "/tx/" + send + "/hex", json::array({status_reply(404)}));
    // A lock_guard can't be released from inside apply_refreshes, and no lock object is passed to
    // it, so the question to the explorer is asked while the mutex is held.
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    pending_change = {{send, 1, 900, 0, "", "", hash(r0)}};
    last_send_txid = send;
    last_send_at = std::chrono::steady_clock::now() - std::chrono::seconds(5);
    AddressRefresh job;
    job.address = r0;
    // The job is filled in by hand as a finished, complete listing, so the merge runs without any
    // listing request, and the only request counted below is the question about the send.
    job.ok = job.complete = true;
    job.coins = {{label_txid("listed"), 0, 900, 1}};
    std::vector<AddressRefresh> jobs{job};
    apply_refreshes(jobs);
    EXPECT_TRUE(pending_change.empty()) << "the explorer does not know the send";
    EXPECT_EQ(scripted::requests(chain.woc_path + prefix).size(), 1u);
    const CoinCacheEntry* e = entry(r0);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->ok);
    ASSERT_EQ(e->coins.size(), 1u);
    EXPECT_EQ(e->coins[0].txid, label_txid("listed"));
}

TEST_F(Refresh, ThePresenceCheckOfTheLatestSendRunsWithTheLockReleased) {
    QM_REQUIRE_PEERS();
    const std::string send = label_txid("send");
    const TwVornCoin listed{label_txid("listed"), 0, 900, 1};
    chain.woc("/address/" + r0 + "/unspent", {ok_json(json::array({{{"tx_hash", listed.txid}, {"tx_pos", 0},
                                                                    {"value", 900}, {"height", 1}}}))});
    // The slow reply opens a window of 1.5 seconds in which the test can see whether wallet_mutex
    // is free.
    json slow_found = ok_json(std::string(64, 'a'));
    slow_found["delay"] = 1.5;
    chain.woc("/tx/" + send + "/hex", {slow_found});
    {
        // The block ends before the refresh thread starts. If this guard lived on, that thread
        // could never take the lock and the join would hang.
        std::lock_guard<std::recursive_mutex> held(wallet_mutex);
        pending_change = {PendingChange{send, 1, 900, 0, "", "", hash(r0)}};
        save_pending_change();
        last_send_txid = send;
        last_send_at = std::chrono::steady_clock::now();
    }
    bool ok = false;
    std::thread refresh([&] {
        WalletLock lock(wallet_mutex);
        std::vector<TwVornCoin> coins;
        std::string error;
        ok = refresh_one_address(lock, r0, coins, error);
    });
    wait_for_requests(chain.woc_path + "/tx/" + send + "/hex", 1, 10);
    // The task must run on a thread of its own. A deferred task would never become ready by
    // waiting, and on this thread it would prove nothing about other threads.
    auto probe = std::async(std::launch::async, [] { std::lock_guard<std::recursive_mutex> lock(wallet_mutex); });
    // 800 ms is well below the 1.5 seconds of the reply. Were the check made under the lock, the
    // probe would have to wait for about the full delay and would miss this limit.
    const bool in_time = probe.wait_for(std::chrono::milliseconds(800)) == std::future_status::ready;
    // The thread writes ok, so it may be read only after the join.
    refresh.join();
    EXPECT_TRUE(in_time) << "the presence check ran under wallet_mutex";
    EXPECT_TRUE(ok);
    // Declared after probe and therefore released before it. The future of an async task waits for
    // that task when destroyed, so with the opposite order a probe still waiting for the mutex
    // would block the test forever.
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    EXPECT_EQ(pending_change.size(), 1u) << "found on the chain: the change stays";
}

// Covers the quick listing of a single address, the coins the indexer knows, and the rescue that
// merges the two. The quick listing asks for no balance, which leaves the reported figure at -1.
TEST_F(Refresh, OneAddressAndTheIndexerRescue) {
    QM_REQUIRE_PEERS();
    const std::string base = "/address/" + r0;
    chain.woc(base + "/unspent", {ok_json(read_test_json("wallet/chain/unspent.json"))});
    chain.ord("/txos/address/" + r0 + "/unspent", {ok_json(read_test_json("ordinals/txos_unspent.json"))});
    chain.ord("/bsv20/" + r0 + "/unspent", {ok_json(read_test_json("ordinals/bsv20_unspent.json"))});
    mark_spent(label_txid("e"), 3);
    WalletLock lock(wallet_mutex);
    std::vector<TwVornCoin> coins;
    std::string error;
    ASSERT_TRUE(refresh_one_address(lock, r0, coins, error));
    ASSERT_EQ(coins.size(), 1u) << "e:3 was spent just now";
    EXPECT_FALSE(coin_cache_fresh(r0)) << "never fresh: no mempool stripping";
    EXPECT_EQ(entry(r0)->reported_balance, -1);
    EXPECT_FALSE(indexer_failed);
    EXPECT_TRUE(is_address_inscription(r0, {label_txid("i1"), 0, 1, 1}));

    // the indexer's plain coins: only p1:1 of the fixture (inscriptions, token lots and 1-sat items skipped)
    ASSERT_TRUE(indexer_coins(r0, coins));
    // coins held the explorer's coin before this call and now holds one coin from the indexer, so
    // the list is replaced, not extended. Height -1 marks a coin whose height the indexer did not
    // give.
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0].txid, label_txid("p1"));
    EXPECT_EQ(coins[0].value, 546);
    EXPECT_EQ(coins[0].height, -1);
    const std::string other = fixed_address(8);
    chain.ord("/txos/address/" + other + "/unspent",
              {ok_json({{{"txid", label_txid("v")}, {"vout", 2}, {"value", 546}}, {{"txid", label_txid("w")}, {"satoshis", "9"}}})});
    ASSERT_TRUE(indexer_coins(other, coins));
    EXPECT_EQ(coins.size(), 1u) << "value without satoshis counts; a text amount is 0";

    // The cached entry of r0 has one coin from the explorer and gains p1:1, which makes two. The
    // rescue also covers the second address, where only v:2 has a usable amount.
    indexer_rescue(lock);
    EXPECT_TRUE(lock.owns_lock());
    std::vector<TwVornCoin> cached;
    bool ok = false;
    ASSERT_TRUE(coin_cache_get(r0, cached, ok));
    EXPECT_EQ(cached.size(), 2u) << "the rescue adds to the entry";
    ASSERT_TRUE(coin_cache_get(other, cached, ok));
    EXPECT_EQ(cached.size(), 1u);

    const std::string failing = fixed_address(1);
    std::vector<TwVornCoin> none;
    error.clear();
    // No listing is scripted for this address, so the lookup fails with an error text.
    // indexer_failed was false after the answered calls above and turns true here.
    EXPECT_FALSE(refresh_one_address(lock, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", none, error));
    EXPECT_EQ(error, "utxo lookup failed");
    EXPECT_TRUE(indexer_failed);
}
