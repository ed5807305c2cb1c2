// Gathering spendable coins from the cache past the companion's reservation and offer-lock files
// (fixtures as the companion writes them) and the inscription rules.
#include "wallet/spendable.h"

#include "support/test_data.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"
#include "wallet/reservations.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>

#include <thread>

using nlohmann::json;

namespace {

// Wallet id that goes into the names of the companion files; the fixture loads its wallet under
// the same id, so the planted files belong to it.
const char* const kId = "w1700000000000";

// Runs each test on a scoped data directory with freshly reset coin globals and a loaded test
// wallet. The globals outlive a test, so they are reset on both sides of it.
struct Spendable : testing::Test {
    ScopedDataRoot data;
    std::string r0;
    void SetUp() override {
        reset_coin_globals();
        load_test_wallet(kId, 7);
        r0 = fixed_address(0);
        // An unreadable companion file is read again after this pause. Ten milliseconds keep the
        // refusal tests quick; TearDown puts back 250 for whatever runs next in the process.
        companion_reread_pause = std::chrono::milliseconds(10);
    }
    void TearDown() override {
        reset_coin_globals();
        companion_reread_pause = std::chrono::milliseconds(250);
    }
    void plant_companion_files() {
        const std::string key = std::string(kId) + ".json";
        put_file(data.root + "/bazarine/reserves_" + key, read_test_file("ordinals/companion/bazarine_reserves.json"));
        put_file(data.root + "/showloft/reserves_" + key, read_test_file("ordinals/companion/showloft_reserves.json"));
        put_file(data.root + "/dealyard/reserves_" + key, read_test_file("ordinals/companion/dealyard_reserves.json"));
        put_file(data.root + "/paypeg/novorn_" + key, read_test_file("ordinals/companion/paypeg_novorn.json"));
        put_file(data.root + "/showloft/offer_locks_" + key, read_test_file("ordinals/companion/offer_locks.json"));
    }
    // Every coin that the fixtures name, plus plain ones, at the first receive address.
    void fill_cache() {
        std::vector<TwVornCoin> coins;
        for (auto [label, vout] : std::vector<std::pair<const char*, int>>{
                 {"plain", 0}, {"listed", 0}, {"pic", 0}, {"cert", 1}, {"gone", 0}, {"held", 1}, {"held2", 3},
                 {"button", 1}, {"noraw", 0}, {"offer", 2}, {"a", 1}})
            coins.push_back({label_txid(label), vout, 5000, 830000});
        // One and two satoshis sit on either side of the inscription rule, which holds back coins
        // of exactly 1 sat. A height of 0 marks the coin after them as unconfirmed.
        coins.push_back({label_txid("one sat"), 0, 1, 830000});
        coins.push_back({label_txid("two sat"), 0, 2, 830000});
        coins.push_back({label_txid("unconfirmed"), 0, 50000, 0});
        update_coin_cache(r0, coins, true, false, true, -1);
    }
    // Keeps the order of the gathered coins, so a comparison checks sorting as well as membership.
    std::vector<std::string> gathered(const std::vector<TwVornUtxo>& coins) {
        std::vector<std::string> out;
        for (const auto& c : coins) out.push_back(c.txid);
        return out;
    }
};

}  // namespace

TEST_F(Spendable, SkipsEveryReservedLockedSpentAndInscribedCoin) {
    plant_companion_files();
    fill_cache();
    // The same outpoint is also named in the offer-lock file, so this one call tests both the
    // skipping of a spent coin and the removal of its stale lock.
    mark_spent(label_txid("a"), 1);
    std::vector<TwVornUtxo> coins;
    // The -1 here and the stale error text show that a successful call overwrites both results.
    int64_t total = -1;
    std::string error = "stale";
    ASSERT_TRUE(gather_spendable(coins, total, error, nullptr, false));
    EXPECT_EQ(error, "");
    // confirmed first, larger first; the unconfirmed 50000 after the confirmed 2-sat coin
    EXPECT_EQ(gathered(coins), (std::vector<std::string>{label_txid("plain"), label_txid("gone"), label_txid("held2"),
                                                         label_txid("noraw"), label_txid("two sat"),
                                                         label_txid("unconfirmed")}));
    // Four coins of 5000, the 2-sat coin and the unconfirmed 50000 make 70002. The 1-sat coin is
    // missing because no index has vouched for it.
    EXPECT_EQ(total, 5000 * 4 + 2 + 50000);
    // The fixed address 0 belongs to the first path of the key file, so a coin found there must
    // come with that path's private key.
    EXPECT_EQ(coins[0].private_key, json(read_test_json("wallet/hd_fixed_paths.json"))["paths"][0]["priv"]);
    // the offer lock of the spent coin a:1 left the file; the malformed keys stayed
    const json locks = json::parse(get_file(offer_locks_path()));
    // Lock keys are written as txid, underscore, output number. The key that is no outpoint cannot
    // be matched to a spent coin and is kept as it is.
    EXPECT_EQ(locks, (json{{"utxos", {label_txid("offer") + "_2", "not-an-outpoint"}}}));
    EXPECT_NE(get_file(offer_locks_path()).find("\n  \""), std::string::npos) << "indented by two spaces";

    ASSERT_TRUE(gather_spendable(coins, total, error, nullptr, true));
    // One more than the six coins before. The vector still held those six when the call began, so
    // a count of 7 also shows that the result is replaced and not appended to.
    EXPECT_EQ(coins.size(), 7u) << "trade-held coins are let through when asked";
}

TEST_F(Spendable, OneSatCoinsFollowTheInscriptionIndex) {
    fill_cache();
    std::vector<TwVornUtxo> coins;
    int64_t total = 0;
    std::string error;
    // Captures the vector by reference, so each use looks at the most recent gathering.
    const auto has = [&](const char* label) {
        const auto list = gathered(coins);
        return std::find(list.begin(), list.end(), label_txid(label)) != list.end();
    };
    // a fresh, successful index that does not name the 1-sat coin holds it back: an ordinal received
    // a moment ago is not indexed yet, and spending it would burn it into fee
    store_inscription_index(r0, {outpoint_key(label_txid("plain"), 0)}, true);
    ASSERT_TRUE(gather_spendable(coins, total, error, nullptr, false));
    EXPECT_FALSE(has("one sat"));
    // This coin is worth 5000 sats and is still held back: an outpoint named by the index is
    // skipped whatever its value.
    EXPECT_FALSE(has("plain"));
    // only the indexer's positive answer that the output is plain lets it fund a payment
    store_inscription_index(r0, {outpoint_key(label_txid("plain"), 0)}, true, {outpoint_key(label_txid("one sat"), 0)});
    ASSERT_TRUE(gather_spendable(coins, total, error, nullptr, false));
    EXPECT_TRUE(has("one sat"));
    EXPECT_TRUE(has("two sat"));
    // after a failed fetch every 1-sat coin is held back for 20 seconds
    store_inscription_index(fixed_address(1), {}, false);
    ASSERT_TRUE(gather_spendable(coins, total, error, nullptr, false));
    // The failed fetch was for another address than the one holding this coin, so the hold is not
    // limited to the address that failed. It also outweighs the earlier positive answer.
    EXPECT_FALSE(has("one sat"));
    EXPECT_TRUE(has("plain"));
}

TEST_F(Spendable, UnreadableCompanionFileRefusesThePaymentNamingIt) {
    fill_cache();
    const std::string key = std::string(kId) + ".json";
    const std::vector<std::string> files{data.root + "/bazarine/reserves_" + key, data.root + "/showloft/reserves_" + key,
                                         data.root + "/dealyard/reserves_" + key, data.root + "/paypeg/novorn_" + key,
                                         data.root + "/showloft/offer_locks_" + key};
    // Three ways to be unreadable: JSON cut off in the middle, valid JSON that is an array instead
    // of an object, and an empty file. Each is tried in each of the five files.
    for (const std::string& broken : {std::string("{\"reserves\":[{\"utxo\":"), std::string("[1,2]"), std::string("")}) {
        for (const auto& path : files) {
            put_file(path, broken);
            std::vector<TwVornUtxo> coins;
            int64_t total = 0;
            std::string error;
            EXPECT_FALSE(gather_spendable(coins, total, error, nullptr, false)) << path;
            EXPECT_TRUE(coins.empty());
            EXPECT_NE(error.find(path), std::string::npos) << error;
            // Removed before the next round so that just one file is broken at a time; otherwise
            // the error could name the earlier path.
            ASSERT_TRUE(delete_file(path));
        }
    }
    // a member of another type inside a row is as unreadable as broken JSON
    put_file(files[0], "{\"reserves\":[{\"utxo\":5}]}");
    std::vector<TwVornUtxo> coins;
    int64_t total = 0;
    std::string error;
    EXPECT_FALSE(gather_spendable(coins, total, error, nullptr, false));
    // an object without its list, or a missing file, reserves nothing
    put_file(files[0], "{}");
    EXPECT_TRUE(gather_spendable(coins, total, error, nullptr, false)) << error;
    // the trade-hold file is not needed when trade-held coins may be spent
    put_file(files[2], "{\"holds\":");
    EXPECT_TRUE(gather_spendable(coins, total, error, nullptr, true)) << error;
}

TEST_F(Spendable, FileFinishedWithinTheRereadWindowIsUsed) {
    // The pause must be long enough for the rereads to reach past the 300 ms at which the
    // companion thread finishes the file. A read at the start and one about 250 ms later both
    // still find the half-written text.
    companion_reread_pause = std::chrono::milliseconds(250);
    fill_cache();
    const std::string path = data.root + "/bazarine/reserves_" + std::string(kId) + ".json";
    put_file(path, "{\"reserves\":[");  // caught half-written
    std::thread companion([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        put_file(path, read_test_file("ordinals/companion/bazarine_reserves.json"));
    });
    std::vector<TwVornUtxo> coins;
    int64_t total = 0;
    std::string error;
    const bool ok = gather_spendable(coins, total, error, nullptr, false);
    // Joined before any assertion can leave the test, since destroying a thread that is still
    // joinable ends the process.
    companion.join();
    ASSERT_TRUE(ok) << error;
    auto list = gathered(coins);
    EXPECT_EQ(std::find(list.begin(), list.end(), label_txid("listed")), list.end()) << "the listing counts";
}

TEST_F(Spendable, ReReadsReleaseTheCallersLockAndNoticeASwitchedWallet) {
    // The other thread acts after 30 ms, well inside this pause, at a moment when the gathering
    // has let go of the mutex.
    companion_reread_pause = std::chrono::milliseconds(100);
    fill_cache();
    const std::string path = data.root + "/bazarine/reserves_" + std::string(kId) + ".json";
    put_file(path, "{\"reserves\":[");
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Taken on a second thread on purpose: the mutex is recursive, so the thread that already
        // holds it would get it again and prove nothing.
        std::lock_guard<std::recursive_mutex> guard(wallet_mutex);  // free while the file is read again
        put_file(path, read_test_file("ordinals/companion/bazarine_reserves.json"));
        // The file is whole again by now, so the only reason left to refuse is that the bound
        // wallet differs from the one the gathering began with.
        tw_vorn.bound_wallet_id = "w1800000000000";
    });
    std::vector<TwVornUtxo> coins;
    int64_t total = 0;
    std::string error;
    WalletLock lock(wallet_mutex);
    // Passing the lock lets the call release it during the pause and take it back before
    // returning, which the next check confirms. Were it kept, the other thread could not repair
    // the file and the error would name that file instead.
    EXPECT_FALSE(gather_spendable(coins, total, error, nullptr, false, &lock));
    EXPECT_TRUE(lock.owns_lock());
    // Released before the join, because the other thread may still be waiting for the mutex and
    // the join would then never return.
    lock.unlock();
    other.join();
    EXPECT_EQ(error, "wallet changed.");
    EXPECT_TRUE(coins.empty());
}

TEST_F(Spendable, SourceAddressGathersOnlyItsCoinsAndTheLastSendsChange) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    // Puts coins at the first receive address that must not show up when another source address is
    // asked for.
    fill_cache();
    const std::string app = fixed_address(3);  // m/44'/236'/3'/0/0, outside the receive chain
    Hash160 app_hash{};
    address_hash160(app, app_hash);
    update_coin_cache(app, {{label_txid("app coin"), 0, 800, 830000}}, true, false, true, -1);
    last_send_txid = label_txid("send");
    // Five seconds lies inside the twenty during which the change of the last send counts without
    // asking the explorer.
    last_send_at = std::chrono::steady_clock::now() - std::chrono::seconds(5);
    // Output 1 of the last send, 300 sats, tied to the source address by its hash. The row carries
    // no key, which tests the fallback to the current one.
    pending_change.push_back(PendingChange{last_send_txid, 1, 300, 0, "", "", app_hash});
    std::vector<TwVornUtxo> coins;
    int64_t total = 0;
    std::string error;
    ASSERT_TRUE(gather_spendable(coins, total, error, &app, false));
    ASSERT_EQ(gathered(coins), (std::vector<std::string>{label_txid("app coin"), last_send_txid}));
    EXPECT_EQ(coins[1].private_key, tw_vorn.priv) << "an empty row key becomes the current key";
    EXPECT_TRUE(pending_change.empty()) << "a gathered pending row is removed";
    EXPECT_TRUE(chain.woc_requests().empty());
}

TEST_F(Spendable, LatestChangeCountsForTwentySeconds) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    Hash160 hash{};
    address_hash160(r0, hash);
    last_send_txid = label_txid("send");
    last_send_at = std::chrono::steady_clock::now() - std::chrono::seconds(5);
    PendingChange row{last_send_txid, 1, 300, 0, "", "", hash};
    pending_change.push_back(row);
    // The same outpoint as the pending row, so it reaches the gathering from two sides and must be
    // counted once.
    update_coin_cache(r0, {{last_send_txid, 1, 300, 0}}, true, false, true, -1);
    std::vector<TwVornUtxo> coins;
    int64_t total = 0;
    std::string error;
    ASSERT_TRUE(gather_spendable(coins, total, error, nullptr, false));
    EXPECT_EQ(coins.size(), 1u) << "listed by the cache and pending: once";

    // Starts the second half from the pending row alone: the cached copy goes, and the row is put
    // back because gathering removes the rows it uses.
    coin_cache.clear();
    pending_change = {row};
    // 25 seconds is past the twenty, so the change now needs the explorer's word, and both lookups
    // below answer 404.
    last_send_at = std::chrono::steady_clock::now() - std::chrono::seconds(25);
    chain.woc("/tx/" + last_send_txid, {status_reply(404)});
    chain.woc("/tx/" + last_send_txid + "/decoded", {status_reply(404)});
    EXPECT_FALSE(gather_spendable(coins, total, error, nullptr, false));
    // Finding nothing to spend returns false with an empty error, unlike an unreadable file, which
    // is reported by name.
    EXPECT_EQ(error, "");
    EXPECT_EQ(chain.woc_requests("/tx/" + last_send_txid).size(), 2u) << "the explorer is asked for the change";
}
