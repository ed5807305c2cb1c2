// Gathering the locally known txids: the content cache's outpoints, the owned ordinals and the
// transaction history files with their 1,000-row bound.
#include "ordinals/known_txids.h"

#include "core/data_root.h"
#include "ordinals/ord_cache.h"
#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// GoogleTest builds a new fixture for each test, so txids and seen start empty. The coin globals
// are reset on both sides because a test here fills tw_vorn.owned_ordinals, which must not reach
// the next one.
struct KnownTxids : testing::Test {
    ScopedDataRoot data;
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    void SetUp() override { reset_coin_globals(); }
    void TearDown() override { reset_coin_globals(); }
    // Row i gets a txid made from label and i, so a test can name the rows it expects and two
    // labels keep two files' rows apart.
    static void history_file(const std::string& name, size_t rows, const std::string& label) {
        json list = json::array();
        for (size_t i = 0; i < rows; ++i) list.push_back({{"txid", label_txid(numbered(label, static_cast<long long>(i)))}, {"sats", 1}});
        make_folders(data_root() + "/tx_hist");
        put_file(data_root() + "/tx_hist/" + name, json{{"rows", list}}.dump());
    }
};

}  // namespace

TEST_F(KnownTxids, CacheFilesGiveOneTxidPerTransaction) {
    const std::string a = label_txid("cached a"), b = label_txid("cached b");
    const Bytes body = {'x'};
    write_ord_cache(a + "_0", "text/plain", body);
    write_ord_cache_name(a + "_0", "A");
    write_ord_cache(a + "_2", "text/plain", body);
    write_ord_cache(b, "", body);
    put_file(ord_cache_folder() + "/stray.bin", "x");
    put_file(ord_cache_folder() + "/notes.txt", "x");
    // Three keys name two transactions: a_0 and a_2 both give a, and b has no output number. The
    // two stray names are not cache keys and add nothing. Both lists are sorted so that the order
    // of gathering does not matter.
    ord_cache_txids(txids, seen);
    std::sort(txids.begin(), txids.end());
    std::vector<std::string> want = {a, b};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(txids, want);
}

TEST_F(KnownTxids, HiddenOwnedOrdinalsGiveNoTxid) {
    OwnedOrdinal shown, hidden, bad;
    shown.origin = label_txid("shown") + "_1";
    hidden.origin = label_txid("hidden") + "_0";
    hidden.hidden = true;
    bad.origin = "not an outpoint";
    // Of these four entries the hidden one, the malformed origin and the repeat add nothing; the
    // one left loses its "_1".
    tw_vorn.owned_ordinals = {shown, hidden, bad, shown};
    owned_ordinal_txids(txids, seen);
    EXPECT_EQ(txids, std::vector<std::string>{label_txid("shown")});
}

TEST_F(KnownTxids, HistoryRowsStopAtTheBound) {
    history_file("a_hist.json", 1500, "first ");
    known_local_txids({}, txids);
    EXPECT_EQ(txids.size(), kKnownTxidRowBound);
    EXPECT_EQ(txids.front(), label_txid("first 0"));
    EXPECT_EQ(txids.back(), label_txid("first 999"));
    // each further file adds its first row only, once the bound is reached
    history_file("b_hist.json", 1500, "second ");
    std::vector<std::string> again;
    known_local_txids({}, again);
    EXPECT_EQ(again.size(), kKnownTxidRowBound + 1);
    // exactly at the bound: every row of a file of 1,000 is read
    txids.clear();
    seen.clear();
    // Rows from the two longer files would add to the count, which must come from c_hist.json
    // alone.
    delete_file(data_root() + "/tx_hist/a_hist.json");
    delete_file(data_root() + "/tx_hist/b_hist.json");
    history_file("c_hist.json", 1000, "third ");
    tx_hist_txids(txids, seen);
    EXPECT_EQ(txids.size(), 1000u);
}

TEST_F(KnownTxids, HistoryRowsOfTheWrongShape) {
    const std::string good = label_txid("good"), later = label_txid("after the number");
    make_folders(data_root() + "/tx_hist");
    // The 63-character txid and the text row are passed over and good is taken; the number 7 then
    // stops this file, so later is not reached.
    put_file(data_root() + "/tx_hist/rows.json",
             json{{"rows", json::array({{{"txid", good.substr(1)}}, "text row", {{"txid", good}}, {{"txid", 7}}, {{"txid", later}}})}}.dump());
    // An object without rows and JSON cut off inside a string give nothing, and neither keeps
    // rows.json from being read.
    put_file(data_root() + "/tx_hist/w_face.json", R"({"balance":12})");
    put_file(data_root() + "/tx_hist/broken.json", R"({"rows":[{"txid":")");
    known_local_txids({}, txids);
    EXPECT_EQ(txids, std::vector<std::string>{good}) << "a number for txid ends the file";
    // txids already in the list are not added twice
    std::vector<std::string> seeded = {good};
    known_local_txids({}, seeded);
    EXPECT_EQ(seeded, std::vector<std::string>{good});
}
