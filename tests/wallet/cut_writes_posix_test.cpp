// Every companion file the wallet writes, with the write cut short by a file-size limit as on a full
// disk: the old file stays whole, no temporary copy is left, and the next payment still gathers its
// coins (a half-written reservation file would refuse every payment after it).
#include "support/file_size_limit_posix.h"
#include "support/test_data.h"
#include "wallet/balances.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"
#include "wallet/reservations.h"
#include "wallet/spendable.h"
#include "wallet/wallet_registry.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const char* const kId = "w1700000000000";

// Every test begins with the three reservation files on disk and four cached coins of 5000 at the
// wallet address. The tests change global settings, so TearDown puts back app mode, the instance
// name and the reread pause.
struct CutWrites : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        reset_coin_globals();
        load_test_wallet(kId, 7);
        // The pause before a companion file is read again is cut from 250 ms to 10 ms, because the
        // test gathers coins after every writer.
        companion_reread_pause = std::chrono::milliseconds(10);
        app_mode = true;
        app_instance = "cut";
        const std::string key = std::string(kId) + ".json";
        put_file(data.root + "/bazarine/reserves_" + key, read_test_file("ordinals/companion/bazarine_reserves.json"));
        put_file(data.root + "/dealyard/reserves_" + key, read_test_file("ordinals/companion/dealyard_reserves.json"));
        put_file(data.root + "/showloft/offer_locks_" + key, read_test_file("ordinals/companion/offer_locks.json"));
        std::vector<TwVornCoin> coins;
        for (int i = 0; i < 4; ++i) coins.push_back({label_txid(numbered("coin", i)), 0, 5000, 830000});
        update_coin_cache(fixed_address(0), coins, true, false, true, -1);
    }
    void TearDown() override {
        app_mode = false;
        app_instance.clear();
        reset_coin_globals();
        companion_reread_pause = std::chrono::milliseconds(250);
    }
    // The sum has to be 4 * 5000 = 20000. A smaller sum would mean that a reservation file holds
    // back one of the coins, and an error that such a file could not be read.
    bool next_payment_gathers() {
        std::vector<TwVornUtxo> coins;
        int64_t total = 0;
        std::string error;
        const bool ok = gather_spendable(coins, total, error, nullptr, false);
        EXPECT_EQ(error, "");
        return ok && total == 4 * 5000;
    }
};

}  // namespace

TEST_F(CutWrites, EveryWriterLeavesTheOldFileAndTheNextPaymentWorks) {
    // The binding and the balance face are written once without a limit, since the loop needs an
    // old file for each writer. The other three files come from SetUp.
    bind_wallet(kId);
    write_balance_face(4321);
    std::vector<std::string> many_keys;
    for (int i = 0; i < 50; ++i) many_keys.push_back(label_txid(numbered("lock", i)) + "_0");
    std::vector<ListingReserve> listings(40, ListingReserve{label_txid("listed") + "_0", "o", label_txid("l"), 0});
    std::vector<TradeHold> holds(40, TradeHold{label_txid("held") + "_1", "l", "t", 10, 0});
    // The two save functions for listings and holds must report the cut write as false. That check
    // sits inside the lambdas, so these may only run under the limit; the later write without it
    // calls save_trade_holds directly.
    const struct Writer {
        const char* what;
        std::string path;
        std::function<void()> write;
    } writers[] = {
        {"offer locks", offer_locks_path(), [&] { save_offer_locks(many_keys); }},
        {"listing reserves", listing_reserves_path(), [&] { EXPECT_FALSE(save_listing_reserves(listings)); }},
        {"trade holds", trade_holds_path(), [&] { EXPECT_FALSE(save_trade_holds(holds)); }},
        {"wallet binding", bind_file_path(), [&] { bind_wallet(kId); }},
        {"balance face", balance_face_path(), [&] { write_balance_face(987654321); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        ASSERT_TRUE(path_exists(w.path));
        // The limit applies only inside this call. The gathering after it runs normally and reads
        // what the cut write left behind.
        expect_cut_write_keeps_file(w.path, w.write);
        EXPECT_TRUE(next_payment_gathers());
    }
    EXPECT_EQ(read_bound_wallet_id(), kId);
    // without the limit the same writers replace the files whole
    EXPECT_TRUE(save_trade_holds(holds));
    // The held txid comes from the new list, so finding it shows that the contents were replaced.
    EXPECT_NE(get_file(trade_holds_path()).find(label_txid("held")), std::string::npos);
    // The holds name a different txid from the four coins, so the full sum is still available.
    EXPECT_TRUE(next_payment_gathers());
}
