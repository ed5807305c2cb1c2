/*
 * Checks how a transaction output is identified when its txid may arrive in either letter case and
 * either byte order, and how the marks for spent outputs are looked up under those forms. It also
 * checks what clearing the chain caches removes, which oracle addresses count as the house's, and
 * how coin, change and output records are set up, copied, moved and emptied. Several tests work on
 * global containers, and each of those leaves them cleared or restored at its end.
 */
#include "wallet/coin_state.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/tx_records.h"

#include <gtest/gtest.h>

namespace {

const std::string kTxid = "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b";
// The same 32 bytes in opposite order. The pairs are reversed but the two digits in a pair are
// not: kTxid ends in a33b, so this begins with 3ba3.
const std::string kReversed = "3ba3edfd7a7b12b27ac72c3e67768f617fc81bc3888a51323a9fb8aa4b1e5e4a";

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

TEST(Outpoints, KeysAndReversal) {
    EXPECT_TRUE(is_hex64(kTxid));
    EXPECT_TRUE(is_hex64(upper(kTxid)));
    EXPECT_FALSE(is_hex64(kTxid.substr(1)));
    EXPECT_FALSE(is_hex64(kTxid.substr(1) + "g"));
    EXPECT_EQ(outpoint_key(upper(kTxid), 3), kTxid + ":3");
    // The output number is written as a signed decimal and is not checked, so -1 also makes a key.
    EXPECT_EQ(outpoint_key(kTxid, -1), kTxid + ":-1");
    EXPECT_EQ(reverse_txid(upper(kTxid)), kReversed);
    EXPECT_EQ(reverse_txid(kReversed), kTxid);
    EXPECT_EQ(reverse_txid("abcd"), "");
    // the digits are not checked, only the length
    EXPECT_EQ(reverse_txid(std::string(62, '0') + "zz"), "zz" + std::string(62, '0'));
}

TEST(Outpoints, SameOutpointInEitherCaseAndByteOrder) {
    // The output number has to match in every case. Reversed order is accepted between full
    // 64-digit txids; shorter text such as "short" is compared without regard to case but not
    // reversed.
    struct Row {
        std::string a;
        int va;
        std::string b;
        int vb;
        bool same;
    } rows[] = {
        {kTxid, 0, upper(kTxid), 0, true},
        {kTxid, 0, upper(kTxid), 1, false},
        {kTxid, 2, kReversed, 2, true},
        {upper(kTxid), 2, upper(kReversed), 2, true},
        {kReversed, 2, kTxid, 2, true},
        {kTxid, 2, kReversed, 3, false},
        {kTxid, 0, std::string(64, 'a'), 0, false},
        {"short", 0, "SHORT", 0, true},
        {"short", 0, "trohs", 0, false},
    };
    for (const auto& r : rows) EXPECT_EQ(same_outpoint(r.a, r.va, r.b, r.vb), r.same) << r.a << " " << r.b;
}

TEST(Outpoints, LocallySpentGuardInBothByteOrders) {
    spent_outpoints.clear();
    spend_times.clear();
    // Just one spelling is stored, so the hit for the reversed, upper-case txid shows that the
    // lookup itself tries both byte orders.
    spent_outpoints.insert(outpoint_key(kTxid, 1));
    EXPECT_TRUE(is_locally_spent(kTxid, 1));
    EXPECT_TRUE(is_locally_spent(upper(kReversed), 1));
    EXPECT_FALSE(is_locally_spent(kTxid, 0));
    // only the marks of the last 20 seconds count as recent
    EXPECT_FALSE(spent_recently(kTxid, 1));
    auto now = std::chrono::steady_clock::now();
    // The time is stored under the reversed txid and asked for under the normal one, the opposite
    // direction to the spent mark above. Until now the output was marked as spent but had no time,
    // which does not count as recent.
    spend_times[outpoint_key(kReversed, 1)] = now - std::chrono::seconds(5);
    EXPECT_TRUE(spent_recently(kTxid, 1));
    EXPECT_TRUE(spent_recently(upper(kReversed), 1));
    spend_times[outpoint_key(kReversed, 1)] = now - std::chrono::seconds(21);
    EXPECT_FALSE(spent_recently(kTxid, 1));
    spent_outpoints.clear();
    spend_times.clear();
}

TEST(Outpoints, ClearChainCachesEmptiesTheCaches) {
    coin_cache.push_back(CoinCacheEntry{"1abc", {TwVornCoin{kTxid, 0, 5, 0}}, {}, true, true, 5});
    inscription_index.push_back(InscriptionIndexEntry{"1abc", {kTxid + ":0"}, {}, true, {}});
    indexer_failed = true;
    spent_outpoints.insert("x:0");
    clear_chain_caches();
    EXPECT_TRUE(coin_cache.empty());
    EXPECT_TRUE(inscription_index.empty());
    EXPECT_FALSE(indexer_failed);
    EXPECT_EQ(spent_outpoints.size(), 1u);  // the spent marks are not a chain cache
    spent_outpoints.clear();
}

TEST(Outpoints, HouseOracleIsTheFirstOrThirdAddressOfARow) {
    auto saved = house_oracles;
    house_oracles = {{{"1A1", "1A2", "1A3"}, {"1B1", "1B2", "1B3"}, {"1C1", "", "1C3"}}};
    for (const char* yes : {"1A1", "1A3", "1B1", "1B3", "1C1", "1C3"}) EXPECT_TRUE(is_house_oracle(yes)) << yes;
    // The empty text stands in the middle slot of the third row and must not match, and "1a1"
    // shows that letter case counts.
    for (const char* no : {"1A2", "1B2", "", "1a1"}) EXPECT_FALSE(is_house_oracle(no)) << no;
    house_oracles = saved;
    EXPECT_FALSE(is_house_oracle(""));
}

TEST(TxRecords, FreshCopiedMovedAndDestroyed) {
    TwVornUtxo u;
    EXPECT_EQ(u.height, -1);
    EXPECT_EQ(u.satoshis, 0);
    u.txid = kTxid;
    u.private_key = std::string(64, '1');
    u.satoshis = 7;
    u.hash160[0] = 9;
    TwVornUtxo copy;
    copy_utxo(copy, u);
    EXPECT_EQ(copy.private_key, u.private_key);
    TwVornUtxo moved;
    // A move leaves its source as a fresh record with an empty key and height -1, so the private
    // key does not stay behind in a second place.
    move_assign_utxo(moved, copy);
    EXPECT_EQ(moved.satoshis, 7);
    EXPECT_EQ(moved.hash160[0], 9);
    EXPECT_TRUE(copy.private_key.empty());
    EXPECT_EQ(copy.height, -1);
    destroy_utxo(moved);
    EXPECT_TRUE(moved.private_key.empty());
    EXPECT_TRUE(moved.txid.empty());
    EXPECT_EQ(moved.hash160[0], 0);
    init_utxo(u);
    EXPECT_TRUE(u.txid.empty());
    EXPECT_EQ(u.height, -1);

    PendingChange p{kTxid, 1, 500, 0, std::string(64, 'f'), "02ab", {}};
    destroy_pending_change(p);
    EXPECT_TRUE(p.private_key.empty());
    EXPECT_TRUE(p.txid.empty());
}

TEST(TxRecords, TxOutputFreshAndDestroyed) {
    // The output starts filled so that the check shows init_tx_output overwriting old contents.
    TxOutput out{700, {0x76, 0xa9}};
    init_tx_output(out);
    EXPECT_EQ(out.value, 0);
    EXPECT_TRUE(out.locking_script.empty());
    out = TxOutput{5, {0x51}};
    destroy_tx_output(out);
    EXPECT_EQ(out.value, 0);
    EXPECT_TRUE(out.locking_script.empty());
}
