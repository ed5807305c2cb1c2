// The coin cache, pending change after a send, and reading a send's change back from the explorer.
#include "wallet/coin_cache.h"

#include "support/test_data.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_test_support.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// The cache, pending change and spent marks are process-wide globals, so they are emptied both
// before and after a test. Otherwise one case's coins would show up in the next.
struct CoinCache : testing::Test {
    ScopedDataRoot data;
    std::string r0, id;
    void SetUp() override {
        reset_coin_globals();
        // The load must follow the reset, because reset_coin_globals also empties the loaded
        // wallet.
        load_test_wallet("w1700000000000", 7);
        r0 = fixed_address(0);
        id = fixed_address(8);
    }
    void TearDown() override { reset_coin_globals(); }
    // Finds the entry by a linear search. A missing address records a non-fatal failure and yields
    // a static empty entry, so the caller still holds a valid reference. A found entry lives
    // inside coin_cache, so read it before the cache changes again.
    const CoinCacheEntry& entry(const std::string& address) {
        for (const auto& e : coin_cache)
            if (e.address == address) return e;
        static CoinCacheEntry none;
        ADD_FAILURE() << "no entry for " << address;
        return none;
    }
    // Moves the fetch times into the past instead of sleeping, so expiry is tested without
    // waiting.
    void age_cache(int seconds) {
        for (auto& e : coin_cache) e.fetched_at -= std::chrono::seconds(seconds);
    }
    Hash160 hash(const std::string& address) {
        Hash160 h{};
        address_hash160(address, h);
        return h;
    }
};

// Equal labels give equal txids, so repeating a label and vout names the same outpoint again.
TwVornCoin coin(const std::string& label, int32_t vout, int64_t value, int32_t height = 1) {
    return {label_txid(label), vout, value, height};
}

Bytes p2pkh(const Hash160& h) { return p2pkh_script(h.data()); }

}  // namespace

TEST_F(CoinCache, UpdateMergesFreshnessAndBalance) {
    // The arguments after the coins are, in order, ok, keep_previous, filtered and the reported
    // balance.
    update_coin_cache(r0, {coin("a", 0, 10)}, true, false, true, 500);
    EXPECT_TRUE(coin_cache_fresh(r0));
    age_cache(9);
    EXPECT_FALSE(coin_cache_fresh(r0));

    // not ok: the earlier coins stay; a new address gets an entry that is not ok
    update_coin_cache(r0, {}, false, false, true, 7);
    EXPECT_EQ(entry(r0).coins.size(), 1u);
    // The failed update carried balance 7, which is ignored, so 500 from the first update stands.
    EXPECT_EQ(entry(r0).reported_balance, 500);
    update_coin_cache(id, {coin("z", 0, 5)}, false, false, true, 7);
    std::vector<TwVornCoin> coins;
    bool ok = true;
    // The return value says whether an entry exists, while the last argument says whether its
    // fetch succeeded. A failed first fetch therefore gives true with ok false.
    EXPECT_TRUE(coin_cache_get(id, coins, ok));
    EXPECT_FALSE(ok);
    // -1 stands for a balance not yet known. The 7 that came with the failed fetch is not stored.
    EXPECT_EQ(entry(id).reported_balance, -1);
    EXPECT_FALSE(coin_cache_get("1BoatSLRHtKNngkdXEeobR76b53LETtpyT", coins, ok));
    EXPECT_TRUE(coins.empty());

    // keep_previous keeps unlisted earlier coins unless spent since; a negative balance keeps the old one
    update_coin_cache(r0, {coin("a", 0, 10), coin("b", 1, 20)}, true, false, false, -1);
    // Marking a spent before the next update is what drops it: the cache holds a and b, the new
    // list holds c, and only b is carried over beside c.
    mark_spent(label_txid("a"), 0);
    update_coin_cache(r0, {coin("c", 0, 30)}, true, true, false, -1);
    EXPECT_EQ(entry(r0).coins.size(), 2u) << "b kept, a spent";
    EXPECT_EQ(entry(r0).reported_balance, 500);
    // The entry was fetched a moment ago, so age is not the reason. Freshness also needs the
    // filtered flag.
    EXPECT_FALSE(coin_cache_fresh(r0)) << "not filtered";

    // pending change to this address joins the list once
    PendingChange row{label_txid("c"), 0, 30, 0, "", "", hash(r0)};
    PendingChange other{label_txid("d"), 2, 40, 0, "", "", hash(r0)};
    // The fetched list already holds c:0, so only d:2 is added from the pending rows. With
    // keep_previous off, b goes, which leaves c and d.
    pending_change = {row, other};
    update_coin_cache(r0, {coin("c", 0, 30)}, true, false, true, 0);
    EXPECT_EQ(entry(r0).coins.size(), 2u);
    // Pending change is appended after the listed coins and carries height 0.
    EXPECT_EQ(entry(r0).coins[1].height, 0);
    // Zero is stored as a real balance; only a negative one leaves the old value in place.
    EXPECT_EQ(entry(r0).reported_balance, 0);
}

TEST_F(CoinCache, AddCoinPurgeAndLastSend) {
    cache_add_coin("", coin("a", 0, 1));
    // A txid of the wrong length is refused, as is the empty address above, and neither call
    // creates an entry.
    cache_add_coin(r0, {"xyz", 0, 1, 0});
    EXPECT_TRUE(coin_cache.empty());
    cache_add_coin(r0, coin("a", 0, 10));
    cache_add_coin(r0, coin("a", 0, 10));
    EXPECT_EQ(entry(r0).coins.size(), 1u);
    EXPECT_TRUE(entry(r0).ok);
    mark_spent(label_txid("a"), 0);
    // The flag is set by hand so that the check after the purge can show it being cleared when a
    // coin is removed.
    coin_cache[0].filtered = true;
    purge_spent_from_cache();
    EXPECT_TRUE(entry(r0).coins.empty());
    EXPECT_FALSE(entry(r0).filtered);

    const std::string t = label_txid("send");
    last_send_txid = t;
    // The match depends on the time as well as the txid, so both globals have to be set.
    last_send_at = std::chrono::steady_clock::now();
    std::string upper = t;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(is_last_send_txid(upper));
    EXPECT_TRUE(is_last_send_txid(reverse_txid(t)));
    EXPECT_FALSE(is_last_send_txid(label_txid("other")));
    // The txid is still identical here; twenty seconds of age alone end the match.
    last_send_at -= std::chrono::seconds(20);
    EXPECT_FALSE(is_last_send_txid(t));
}

TEST_F(CoinCache, BookkeepingKeepsOnlyOwnP2pkhChange) {
    TwVornUtxo input;
    input.txid = label_txid("in");
    input.vout = 0;
    input.satoshis = 100000;
    ASSERT_TRUE(key_for_address(fixed_address(3), input.private_key, input.public_key, input.hash160));
    Bytes data_script{0x00, 0x6a, 0x03, 'a', 'b', 'c'};
    Bytes p2sh{0xa9, 0x14};
    p2sh.resize(23, 0x11);
    p2sh.push_back(0x87);
    const Hash160 change = hash(r0);
    // The position in this list becomes the vout, so the two outputs that should be kept are 3 and
    // 4. The amounts add up to 99901 of the input's 100000, leaving 99 as the fee.
    const std::vector<TxOutput> outputs{
        {5000, p2pkh(hash("1BoatSLRHtKNngkdXEeobR76b53LETtpyT"))},  // payment
        {0, data_script},
        {900, p2sh},
        {94000, p2pkh(change)},                                     // change
        {1, p2pkh(input.hash160)},                                  // back to the input's own address
    };
    const std::string txid = label_txid("sent");
    after_send_bookkeeping({input}, outputs, txid, &change);
    EXPECT_EQ(last_send_txid, txid);
    EXPECT_TRUE(is_locally_spent(input.txid, 0));
    // An output is kept when it is P2PKH and pays either the given change hash or the hash of an
    // input.
    ASSERT_EQ(pending_change.size(), 2u);
    EXPECT_EQ(pending_change[0].vout, 3);
    EXPECT_EQ(pending_change[0].private_key, tw_vorn.priv) << "no input of that hash: the current key";
    EXPECT_EQ(pending_change[1].vout, 4);
    // This output pays the input's own hash, so the key that signed for the input is stored with
    // it.
    EXPECT_EQ(pending_change[1].private_key, input.private_key);
    EXPECT_EQ(entry(r0).coins.size(), 1u);
    EXPECT_EQ(coin_cache.size(), 1u) << "the app address is not one the cache can name";
    const json saved = json::parse(get_file(change_snapshot_path()));
    // Both rows reach the file, including the one that got no cache entry.
    EXPECT_EQ(saved["coins"].size(), 2u);

    // a second run of the same send adds nothing
    after_send_bookkeeping({input}, outputs, txid, &change);
    EXPECT_EQ(pending_change.size(), 2u);
}

TEST_F(CoinCache, AdoptedChangeReadsBsvValuesTimesTenToTheEighth) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string txid = label_txid("send");
    // The plain lookup fails on purpose, so the change can only come from the decoded form routed
    // next.
    chain.woc("/tx/" + txid, {status_reply(404, "unknown")});
    chain.woc("/tx/" + txid + "/decoded", {ok_json(read_test_json("wallet/chain/tx_send.json"))});
    ASSERT_TRUE(adopt_tx_change(txid));
    // vout 1: 0.0001 BSV to the receive address; vout 2: "satoshis" 777 wins over "value" 1500
    ASSERT_EQ(pending_change.size(), 2u);
    EXPECT_EQ(pending_change[0].vout, 1);
    EXPECT_EQ(pending_change[0].sats, 10000);
    EXPECT_EQ(pending_change[1].vout, 2);
    EXPECT_EQ(pending_change[1].sats, 777);
    EXPECT_EQ(get_file(change_snapshot_path()), "") << "not saved here";
    EXPECT_FALSE(adopt_tx_change(txid)) << "already pending";

    // One output as the explorer might write it and the amount expected from it; -1 means no
    // usable amount.
    struct Row {
        json vout;
        int64_t sats;
    } rows[] = {
        {{{"value", 0.0001}}, 10000},
        {{{"value", 1500}}, 150000000000},  // a large BSV value is not taken for satoshis
        {{{"value", 1500.0}}, 150000000000},
        {{{"value", 0.00000001}}, 1},
        {{{"satoshis", 546}, {"value", 0.1}}, 546},
        {{{"satoshis", "546"}, {"value", 0.00000546}}, 546},
        {{{"value", "0.1"}}, -1},
        {{{"value", -1}}, -1},
        {{{"value", 1e300}}, -1},
        {json::object(), -1},
    };
    // 0.0001 times 10^8 is 10000 and 1500 becomes 150000000000. 1e300 would scale to 1e308, far
    // beyond int64, and so gives -1 like a negative, textual or absent value.
    for (const Row& r : rows) EXPECT_EQ(vout_amount_sats(r.vout), r.sats) << r.vout.dump();

    const std::string missing = label_txid("missing");
    chain.woc("/tx/" + missing, {status_reply(404)});
    // A 200 status is not enough: the body is cut off after the vout key, so nothing can be
    // adopted.
    chain.woc("/tx/" + missing + "/decoded", {status_reply(200, "{\"vout\":")});
    EXPECT_FALSE(adopt_tx_change(missing));
    EXPECT_FALSE(adopt_tx_change("short"));
}
