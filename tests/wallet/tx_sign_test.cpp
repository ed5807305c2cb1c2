/*
 * Tests signature digests, serialisation and signing against fixed vectors, real transactions and
 * OpenSSL. The parser turns raw bytes back into fields, from which the tests rebuild the wallet's
 * own records and compare bytes or digests. Signing leaves its result in the unlocking script of
 * each coin, and the serialiser then writes those scripts out. The later tests run the whole path:
 * build, sign each input, serialise, parse and verify.
 */
#include "raw_tx.h"
#include "tx_checks.h"
#include "support/test_data.h"
#include "wallet/tx_build.h"
#include "wallet/tx_sign.h"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;

namespace {

// Apart from an ordinary key, these are the two ends of the valid range: 1 and the curve order
// minus one.
const char* const kKeys[] = {
    "c28a9f80738f770d527803a566cf6fc3edf6cea586c4fc4a5223a5ad797e1ac3",
    "0000000000000000000000000000000000000000000000000000000000000001",
    "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",  // order - 1
};

Hash160 hash_of(const std::string& pub_hex) {
    Hash160 h{};
    Bytes b = hash160(hex_decode(pub_hex));
    std::copy(b.begin(), b.end(), h.begin());
    return h;
}

TwVornUtxo coin_with_key(const std::string& txid, int vout, int64_t sats, const std::string& priv) {
    TwVornUtxo u;
    u.txid = txid;
    u.vout = vout;
    u.satoshis = sats;
    u.height = 100;
    u.private_key = priv;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a coin.
    EXPECT_TRUE(pubkey_from_priv(priv, u.public_key));
    u.hash160 = hash_of(u.public_key);
    return u;
}

std::string txid_n(int n) {
    // Just the low byte of n is hashed, so numbers from 0 to 255 give different txids.
    std::string t = hex_encode(sha256(Bytes{static_cast<uint8_t>(n)}));
    return t;
}

}  // namespace

TEST(TxSign, ForkIdDigestsMatchThePublicSighashVectors) {
    json rows = read_test_json("wallet/sighash_forkid.json");
    ASSERT_TRUE(rows.is_array());
    int checked = 0;
    for (const json& row : rows) {
        if (row.size() < 6) continue;  // the comment row
        RawTx tx;
        ASSERT_TRUE(parse_raw_tx(hex_decode(row[0].get<std::string>()), tx)) << row[0];
        std::vector<SighashInput> view;
        for (const auto& in : tx.inputs) view.push_back({in.txid_le, in.vout, in.sequence});
        size_t k = row[2].get<size_t>();
        ASSERT_LT(k, view.size());
        Bytes script = hex_decode(row[1].get<std::string>());
        // Read as signed and then cast, so a negative number in the file becomes its 32-bit
        // pattern; -1 would become 0xFFFFFFFF.
        uint32_t type = static_cast<uint32_t>(row[3].get<int64_t>());
        Bytes digest = forkid_sighash(tx.version, sighash_midstate(view, tx.outputs), view[k], script, 0, tx.lock_time, type);
        // The vectors write digests in reversed byte order, as txids are shown.
        std::reverse(digest.begin(), digest.end());
        EXPECT_EQ(hex_encode(digest), row[4].get<std::string>()) << row[0];
        ++checked;
    }
    // Without this floor a file with no usable rows would pass, as the loop would check nothing.
    EXPECT_GE(checked, 20);
}

TEST(TxSign, WalletShapedDigestsMatchAndSignaturesVerify) {
    json rows = read_test_json("wallet/wallet_sighash.json");
    ASSERT_EQ(rows.size(), 3u);
    for (const json& row : rows) {
        Bytes unsigned_raw = hex_decode(row["unsigned"].get<std::string>());
        RawTx tx;
        ASSERT_TRUE(parse_raw_tx(unsigned_raw, tx));
        std::vector<TwVornUtxo> inputs;
        // Only the outpoints are copied. The unlocking scripts stay empty, so the serialiser
        // writes an unsigned transaction that can be compared with the vector.
        for (const auto& in : tx.inputs) {
            TwVornUtxo u;
            u.txid = display_txid(in.txid_le);
            u.vout = static_cast<int32_t>(in.vout);
            inputs.push_back(u);
        }
        // the wallet writes the same unsigned bytes
        EXPECT_EQ(serialize_tx(inputs, tx.outputs, false), unsigned_raw);
        size_t k = row["index"];
        inputs[k].satoshis = row["satoshis"];
        Hash160 h{};
        Bytes hb = hex_decode(row["hash160"].get<std::string>());
        std::copy(hb.begin(), hb.end(), h.begin());
        SighashMidstate mid = tx_sighash_midstate(inputs, tx.outputs);
        // The sequence 0xFFFFFFFF, and the version 1 and lock time 0 in the call below, are the
        // values the wallet writes into its transactions.
        SighashInput self{tx.inputs[k].txid_le, tx.inputs[k].vout, 0xFFFFFFFF};
        Bytes digest = forkid_sighash(1, mid, self, p2pkh_script(h.data()), inputs[k].satoshis, 0, 0x41);
        EXPECT_EQ(hex_encode(digest), row["digest"].get<std::string>());

        // signing that input with any key signs exactly this digest
        std::string pub;
        ASSERT_TRUE(pubkey_from_priv(kKeys[0], pub));
        // The key does not belong to h, and need not: the digest depends on the hash, value,
        // outpoints and outputs, not on who signs. The coin signed is also an element of the list,
        // which works because unlocking scripts are not part of the digest.
        ASSERT_TRUE(sign_tx_inputs(inputs[k], inputs, tx.outputs, h, kKeys[0], pub));
        Bytes sig, key;
        ASSERT_TRUE(split_unlocking_script(inputs[k].unlocking_script, sig, key));
        EXPECT_EQ(hex_encode(key), pub);
        EXPECT_EQ(sig.back(), 0x41);
        sig.pop_back();
        EXPECT_TRUE(openssl_verify(key, digest, sig));
    }
}

TEST(TxSign, MainnetTransactionsReserialiseToTheirBytesAndTxid) {
    json txs = read_test_json("wallet/mainnet_txs.json");
    ASSERT_EQ(txs.size(), 3u);
    for (const json& t : txs) {
        Bytes raw = hex_decode(t["hex"].get<std::string>());
        ASSERT_EQ(txid_of(raw), t["txid"].get<std::string>());
        RawTx tx;
        ASSERT_TRUE(parse_raw_tx(raw, tx));
        // Version, lock time and sequence are checked first because serialize_tx takes none of
        // them as an argument; a transaction with other values could not come back byte for byte.
        ASSERT_EQ(tx.version, 1u);
        ASSERT_EQ(tx.lock_time, 0u);
        std::vector<TwVornUtxo> inputs;
        for (const auto& in : tx.inputs) {
            ASSERT_EQ(in.sequence, 0xFFFFFFFFu);
            TwVornUtxo u;
            u.txid = display_txid(in.txid_le);
            u.vout = static_cast<int32_t>(in.vout);  // a coinbase's 0xFFFFFFFF comes back as -1
            u.unlocking_script = in.script;
            inputs.push_back(u);
        }
        Bytes again = serialize_tx(inputs, tx.outputs, false);
        EXPECT_EQ(hex_encode(again), hex_encode(raw)) << t["note"];
        EXPECT_EQ(txid_of(again), t["txid"].get<std::string>());
    }
}

TEST(TxSign, SizingModeAndMalformedTxids) {
    TwVornUtxo in;
    in.txid = txid_n(1);
    Hash160 h{};
    std::vector<TxOutput> outs = {{1000, p2pkh_script(h.data())}};
    // Four bytes of version, an input count, 148 for the input, an output count, 34 for the output
    // and four of lock time. The input is 36 bytes of outpoint, a length byte, a 107-byte script
    // and a 4-byte sequence.
    EXPECT_EQ(serialize_tx({in}, outs, true).size(), 192u);
    EXPECT_EQ(serialize_tx({in, in}, outs, true).size(), 192u + 148u);
    // an empty unlocking script outside sizing mode is one length byte
    EXPECT_EQ(serialize_tx({in}, outs, false).size(), 192u - 107u);
    // Too short, a character that is not hex, and empty. One bad txid empties the whole result
    // instead of leaving a transaction with an input missing.
    for (std::string bad : {txid_n(1).substr(2), txid_n(1).substr(0, 63) + "g", std::string("")}) {
        TwVornUtxo b = in;
        b.txid = bad;
        EXPECT_TRUE(serialize_tx({in, b}, outs, true).empty()) << bad;
        EXPECT_TRUE(serialize_tx({b}, outs, false).empty()) << bad;
    }
    // no inputs at all is still a transaction
    EXPECT_EQ(serialize_tx({}, outs, true).size(), 4u + 1 + 1 + 34 + 4);
}

TEST(TxSign, OpReturnScripts) {
    struct Row {
        size_t n;
        // Up to 75 bytes the length itself is the push opcode. From 76 it follows 4c in one byte,
        // from 256 it follows 4d in two and from 65536 it follows 4e in four, lowest byte first:
        // 256 is 00 01. Empty data adds no push at all.
        std::string head;
    } rows[] = {{0, "006a"}, {1, "006a01"}, {75, "006a4b"}, {76, "006a4c4c"}, {255, "006a4cff"}, {256, "006a4d0001"},
                {65536, "006a4e00000100"}};
    for (const auto& r : rows) {
        Bytes data(r.n, 0xAB);
        Bytes s = op_return_script(data);
        std::string hex = hex_encode(s);
        EXPECT_EQ(hex.substr(0, r.head.size()), r.head) << r.n;
        EXPECT_EQ(s.size(), r.head.size() / 2 + r.n) << r.n;
    }
}

TEST(TxSign, SignaturesAreLowSAndVerify) {
    for (const char* priv : kKeys) {
        std::string pub;
        ASSERT_TRUE(pubkey_from_priv(priv, pub));
        // enough digests that about half the raw signatures had a high s
        for (int i = 0; i < 40; ++i) {
            Bytes digest = sha256(Bytes{static_cast<uint8_t>(i), 7});
            Bytes der;
            ASSERT_TRUE(ecdsa_sign_low_s(priv, digest.data(), der));
            // A low s has its top bit clear and fits in 32 bytes, while r may need a leading zero
            // and take 33. With six bytes of DER framing that makes 71 at most.
            EXPECT_LE(der.size(), 71u);
            EXPECT_TRUE(der_has_low_s(der));
            EXPECT_TRUE(openssl_verify(hex_decode(pub), digest, der));
        }
    }
}

TEST(TxSign, BadKeysAreRefused) {
    Bytes digest = sha256(Bytes{1});
    // Wrong lengths, characters that are not hex, and numbers outside 1 to the order minus one.
    const std::string refused[] = {
        "", "zz", std::string(62, '1'), std::string(66, '1'), std::string(63, '1') + "x", std::string(64, '0'),
        "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141",  // the order itself
        std::string(64, 'f')};
    for (const std::string& key : refused) {
        // Filled beforehand to show that a refusal empties the output.
        Bytes der = {1, 2, 3};
        EXPECT_FALSE(ecdsa_sign_low_s(key, digest.data(), der)) << key;
        EXPECT_TRUE(der.empty());
    }
    TwVornUtxo in = coin_with_key(txid_n(2), 0, 1000, kKeys[0]);
    std::vector<TwVornUtxo> inputs = {in};
    std::vector<TxOutput> outs = {{900, p2pkh_script(in.hash160.data())}};
    // A marker script: the refused calls that are given this coin must neither clear nor replace
    // it.
    in.unlocking_script = {0x51};
    EXPECT_FALSE(sign_tx_inputs(in, inputs, outs, in.hash160, "not a key", in.public_key));
    EXPECT_FALSE(sign_tx_inputs(in, inputs, outs, in.hash160, kKeys[0], ""));
    TwVornUtxo broken = in;
    broken.txid = "1234";
    EXPECT_FALSE(sign_tx_inputs(broken, inputs, outs, in.hash160, kKeys[0], in.public_key));
    EXPECT_EQ(in.unlocking_script, Bytes{0x51});  // left unchanged
}

TEST(TxSign, EveryInputOfBuiltTransactionsVerifies) {
    // The first two coins make 5500, short of 7000, so all three are selected and each of the
    // three keys signs once.
    std::vector<TwVornUtxo> coins = {coin_with_key(txid_n(3), 1, 3000, kKeys[0]),
                                     coin_with_key(txid_n(4), 0, 2500, kKeys[1]),
                                     coin_with_key(txid_n(5), 7, 9000, kKeys[2])};
    Hash160 dest{};
    dest.fill(0x11);
    std::vector<TxOutput> outs;
    int64_t fee = 0;
    std::string error;
    ASSERT_TRUE(build_payment_tx(coins, outs, dest, coins[0].hash160, 7000, "Quillet Mail|0123456789abcdef", fee, error))
        << error;
    ASSERT_EQ(coins.size(), 3u);
    // half with the per-call form, half with a midstate made once
    SighashMidstate mid = tx_sighash_midstate(coins, outs);
    for (size_t i = 0; i < coins.size(); ++i) {
        bool ok = i % 2 ? sign_tx_inputs(coins[i], mid, coins[i].hash160, coins[i].private_key, coins[i].public_key)
                        : sign_tx_inputs(coins[i], coins, outs, coins[i].hash160, coins[i].private_key, coins[i].public_key);
        ASSERT_TRUE(ok);
    }
    Bytes raw = serialize_tx(coins, outs, false);
    // Works from the serialised bytes, so a script attached to the wrong input would fail here.
    expect_all_inputs_verify(raw, coins);
    // the fee covers the real size: a signed input is never longer than its sizing stand-in
    EXPECT_LE(raw.size(), serialize_tx(coins, outs, true).size());
    EXPECT_GE(fee, tx_fee(static_cast<int64_t>(raw.size())));
}

TEST(TxSign, ALockingScriptIsTheScriptCode) {
    // an inscription-like output: P2PKH followed by data the wallet does not read
    TwVornUtxo coin = coin_with_key(txid_n(6), 0, 1, kKeys[0]);
    coin.locking_script = p2pkh_script(coin.hash160.data());
    Bytes tail = op_return_script(Bytes{'o', 'r', 'd'});
    coin.locking_script.insert(coin.locking_script.end(), tail.begin(), tail.end());
    TwVornUtxo fee_coin = coin_with_key(txid_n(7), 2, 5000, kKeys[1]);
    std::vector<TwVornUtxo> inputs = {coin, fee_coin};
    std::vector<TxOutput> outs = {{1, p2pkh_script(fee_coin.hash160.data())}, {4700, p2pkh_script(coin.hash160.data())}};
    // Both inputs are given the fee coin's hash, which is wrong for the first. That one still
    // verifies because its own locking script is used in place of the hash.
    for (auto& in : inputs) ASSERT_TRUE(sign_tx_inputs(in, inputs, outs, fee_coin.hash160, in.private_key, in.public_key));
    Bytes raw = serialize_tx(inputs, outs, false);
    expect_all_inputs_verify(raw, inputs);

    // the same signature does not verify as a plain P2PKH spend
    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(raw, tx));
    Bytes sig, pub;
    ASSERT_TRUE(split_unlocking_script(tx.inputs[0].script, sig, pub));
    sig.pop_back();
    std::vector<SighashInput> view;
    for (const auto& in : tx.inputs) view.push_back({in.txid_le, in.vout, in.sequence});
    // Same outpoint, value, outputs and hash type as the signed digest; only the script code
    // differs, without the data after the payment part. A failed verification therefore shows that
    // the signature covers the full locking script.
    Bytes plain = forkid_sighash(1, sighash_midstate(view, tx.outputs), view[0], p2pkh_script(coin.hash160.data()), 1, 0, 0x41);
    EXPECT_FALSE(openssl_verify(pub, plain, sig));
}
