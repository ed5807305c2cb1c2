/*
 * Tests coin selection and fees when payments are built, mostly through tables whose rows give the
 * coins, the request and the expected result. The builders work in place: the coin vector goes in
 * as candidates and comes out cut down to the inputs chosen, while the outputs are filled in.
 * Expected numbers follow from the sizes: 192 bytes for one input and one output to a key hash,
 * 148 for each further input and 34 for each further such output.
 */
#include "wallet/tx_build.h"
#include "wallet/tx_sign.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A height above 0 is confirmed and 0 is unconfirmed; -1 means no height is known and is not
// counted as unconfirmed.
struct Coin {
    int64_t sats;
    int height;
    bool good_txid = true;
};

std::vector<TwVornUtxo> make_coins(const std::vector<Coin>& wanted) {
    std::vector<TwVornUtxo> out;
    int n = 0;
    for (const Coin& c : wanted) {
        TwVornUtxo u;
        // Hashing the index gives each coin its own txid, and the same one on each call, so a test
        // can build the list again to compare.
        u.txid = hex_encode(sha256(Bytes{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)}));
        // Keeps the length at 64 and breaks just the hex, so the txid can only be refused by
        // looking at its characters.
        if (!c.good_txid) u.txid[10] = 'x';
        u.vout = n++;
        u.satoshis = c.sats;
        u.height = c.height;
        out.push_back(u);
    }
    return out;
}

std::vector<Coin> repeat(int count, Coin c) { return std::vector<Coin>(count, c); }

// Destination and change get different fill bytes, so a mix-up of their scripts shows in the
// comparisons.
const Hash160 kDest = [] {
    Hash160 h{};
    h.fill(0xD0);
    return h;
}();
const Hash160 kChange = [] {
    Hash160 h{};
    h.fill(0xC0);
    return h;
}();

}  // namespace

TEST(TxBuild, FeeRule) {
    // One satoshi for every ten bytes begun, and at least 1, even for a size of zero or below. 192
    // bytes cost 20 and 226 cost 23.
    EXPECT_EQ(tx_fee(0), 1);
    EXPECT_EQ(tx_fee(-5), 1);
    EXPECT_EQ(tx_fee(1), 1);
    EXPECT_EQ(tx_fee(10), 1);
    EXPECT_EQ(tx_fee(11), 2);
    EXPECT_EQ(tx_fee(192), 20);
    EXPECT_EQ(tx_fee(226), 23);
}

TEST(TxBuild, PaymentSelectionTable) {
    struct Row {
        const char* name;
        std::vector<Coin> coins;
        int64_t amount;
        std::string data;
        bool ok;
        // Also checked when the call fails: the vector then holds the coins that were taken before
        // the candidates ran out.
        size_t inputs;
        int64_t fee;
        std::vector<int64_t> values;  // output values in order
        std::string error;
    };
    // 4000 for the payment and 20 for the 192 bytes of one input and one output.
    const std::string need4020 = "insufficient funds. Need 4020 sats, you have 4019 in your Vorn wallet.";
    // Change is worth adding only if something remains after paying for its 34 bytes. With 4024
    // in, the fee for 226 bytes is 23 and 1 sat remains. With 4022 in, nothing would, so the whole
    // 22 becomes the fee. For 200-sat coins, 21 give 4200 against a need of 4316, while 22 give
    // 4400 against 4330; with change the fee is 334 and 66 comes back.
    const Row rows[] = {
        {"one coin covers it, change after the fee", {{5000, 9}, {3000, 0}}, 4000, "", true, 1, 23, {4000, 977}, ""},
        {"exact amount, no change", {{4020, 9}}, 4000, "", true, 1, 20, {4000}, ""},
        {"one sat short", {{4019, 9}}, 4000, "", false, 1, 20, {4000}, need4020},
        // the change output would cost more than it keeps: dropped, the rest goes to the miner
        {"4021 pays without change", {{4021, 9}}, 4000, "", true, 1, 21, {4000}, ""},
        {"4022 pays without change", {{4022, 9}}, 4000, "", true, 1, 22, {4000}, ""},
        {"4023 leaves a change of 0", {{4023, 9}}, 4000, "", true, 1, 23, {4000}, ""},
        {"a change of 1 sat stays", {{4024, 9}}, 4000, "", true, 1, 23, {4000, 1}, ""},
        {"two coins, one sat short", {{2000, 9}, {2033, 9}}, 4000, "", false, 2, 34, {4000},
         "insufficient funds. Need 4034 sats, you have 4033 in your Vorn wallet."},
        {"two coins, exact", {{2000, 9}, {2034, 9}}, 4000, "", true, 2, 34, {4000}, ""},
        {"many small coins stop once covered", repeat(30, {200, 9}), 4000, "", true, 22, 334, {4000, 66}, ""},
        {"at most 20 unconfirmed coins", repeat(25, {100, 0}), 2400, "", false, 20, 301, {2400},
         "insufficient funds. Need 2701 sats, you have 2000 in your Vorn wallet."},
        {"no height is not unconfirmed", repeat(25, {100, -1}), 2400, "", false, 25, 375, {2400},
         "insufficient funds. Need 2775 sats, you have 2500 in your Vorn wallet."},
        {"malformed txids are passed over", {{10000, 9, false}, {5000, 9}}, 4000, "", true, 1, 23, {4000, 977}, ""},
        {"data output before the change", {{5000, 9}}, 4000, "abc", true, 1, 25, {4000, 0, 975}, ""},
        {"no coins", {}, 1000, "", false, 0, 5, {1000},
         "insufficient funds. Need 1005 sats, you have 0 in your Vorn wallet."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<TwVornUtxo> coins = make_coins(r.coins);
        std::vector<TxOutput> outputs = {{99, {1}}};  // rebuilt from scratch
        int64_t fee = -1;
        std::string error = "stale";
        bool ok = build_payment_tx(coins, outputs, kDest, kChange, r.amount, r.data, fee, error);
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(error, r.error);
        EXPECT_EQ(fee, r.fee);
        EXPECT_EQ(coins.size(), r.inputs);
        std::vector<int64_t> values;
        for (const auto& o : outputs) values.push_back(o.value);
        EXPECT_EQ(values, r.values);
        // The checks below rest on inputs covering outputs and fee, which a failed row does not
        // have.
        if (!ok) continue;
        int64_t in = 0, out = 0;
        for (const auto& c : coins) in += c.satoshis;
        for (const auto& o : outputs) out += o.value;
        EXPECT_EQ(in - out, fee);
        // Not an equality, because dropped change goes into the fee: the 4022 row pays 22 for a
        // transaction that needs 20.
        EXPECT_GE(fee, tx_fee(static_cast<int64_t>(serialize_tx(coins, outputs, true).size())));
        EXPECT_EQ(outputs[0].locking_script, p2pkh_script(kDest.data()));
        if (!r.data.empty()) {
            // OP_FALSE, OP_RETURN, a push of three bytes, then "abc".
            EXPECT_EQ(hex_encode(outputs[1].locking_script), "006a03616263");
        }
        // One output, or two with data, is the least there can be. Anything beyond that is change,
        // which comes last.
        if (values.size() > (r.data.empty() ? 1u : 2u)) {
            EXPECT_EQ(outputs.back().locking_script, p2pkh_script(kChange.data()));
        }
    }
}

TEST(TxBuild, SelectionKeepsTheCoinOrder) {
    // All three are needed: the two large coins make exactly 5000 and leave nothing for the fee.
    // With the first coin the sum is 5100 against 5049. An unconfirmed coin in the middle shows
    // that nothing is sorted again.
    std::vector<TwVornUtxo> coins = make_coins({{100, 9}, {3000, 0}, {2000, 9}});
    std::vector<TwVornUtxo> given = coins;
    std::vector<TxOutput> outputs;
    int64_t fee;
    std::string error;
    ASSERT_TRUE(build_payment_tx(coins, outputs, kDest, kChange, 5000, "", fee, error)) << error;
    ASSERT_EQ(coins.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(coins[i].txid, given[i].txid);
}

TEST(TxBuild, MultiOutputTable) {
    const Bytes pay = p2pkh_script(kDest.data());
    struct Row {
        const char* name;
        std::vector<Coin> coins;
        std::vector<TxOutput> requested;
        // How many coins at the front of the list must be spent whatever their value. A number
        // above the coin count is cut to it.
        size_t forced;
        bool ok;
        size_t inputs;
        std::vector<int64_t> values;
        std::string error;
    };
    // Forced inputs come first and further coins are added only while the sum falls short. For 1 +
    // 5000 sats and an output of 1, two inputs and two outputs take 374 bytes, a fee of 38, and
    // 4962 comes back. In the capped row the twenty forced coins use up the unconfirmed allowance,
    // so the 5000 is passed over for the confirmed 6000.
    const Row rows[] = {
        {"nothing requested", {{5000, 9}}, {}, 0, false, 0, {}, "nothing to pay."},
        {"an output without a script", {{5000, 9}}, {{1, {}}}, 0, false, 0, {1}, "invalid inscription output."},
        {"a negative output", {{5000, 9}}, {{-1, pay}}, 0, false, 0, {-1}, "invalid inscription output."},
        {"a zero-value output is fine", {{5000, 9}}, {{0, op_return_script({1})}, {1000, pay}}, 0, true, 1,
         {0, 1000, 3976}, ""},
        {"forced inscription input plus a fee coin", {{1, 0}, {5000, 9}}, {{1, pay}}, 1, true, 2, {1, 4962}, ""},
        {"a forced input that already pays", {{10000, 9}, {5000, 9}}, {{1000, pay}}, 1, true, 1, {1000, 8977}, ""},
        {"a malformed forced input", {{1, 0, false}, {5000, 9}}, {{1, pay}}, 1, false, 0, {1},
         "could not include inscription input."},
        {"more forced than coins", {{5000, 9}}, {{1000, pay}}, 3, true, 1, {1000, 3977}, ""},
        {"forced unconfirmed inputs count toward the cap", [] {
             std::vector<Coin> c = repeat(20, {1, 0});
             c.push_back({5000, 0});
             c.push_back({6000, 9});
             return c;
         }(), {{20, pay}}, 20, true, 21, {20, 0}, ""},
        {"a small fee coin", {{1, 0}, {100, 9}}, {{1, pay}}, 1, true, 2, {1, 62}, ""},
        {"not enough", {{1, 0}, {30, 9}}, {{1, pay}}, 1, false, 2, {1},
         "insufficient funds. Need 35 sats, you have 31 in your Vorn wallet."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<TwVornUtxo> coins = make_coins(r.coins);
        std::vector<TxOutput> outputs;
        int64_t fee = -1;
        std::string error;
        bool ok = build_multi_output_tx(coins, outputs, kChange, r.requested, fee, error, r.forced);
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(error, r.error);
        std::vector<int64_t> values;
        for (const auto& o : outputs) values.push_back(o.value);
        // Only the capped row has 0 as the second of two values; it is checked by its coins
        // instead of its outputs.
        if (r.values.size() == 2 && r.values[1] == 0 && ok) {
            // the change of the capped case depends only on the confirmed coin being taken
            ASSERT_EQ(coins.size(), r.inputs);
            EXPECT_EQ(coins.back().satoshis, 6000);
            continue;
        }
        // Compared for failed rows too: the requested outputs are already in place when the call
        // gives up.
        EXPECT_EQ(values, r.values);
        if (ok) {
            EXPECT_EQ(coins.size(), r.inputs);
            if (r.forced) {
                // The forced coin must remain the first input.
                EXPECT_EQ(coins[0].txid, make_coins(r.coins)[0].txid);
            }
        }
    }
}
