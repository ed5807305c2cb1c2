/*
 * Verifies a signed transaction from its raw bytes: outpoints and outputs are hashed once into a
 * midstate, then each input's digest is rebuilt and its signature checked.
 */
#include "tx_checks.h"

#include "raw_tx.h"
#include "wallet/tx_sign.h"

#include <gtest/gtest.h>

namespace {

Bytes hash_of(const std::string& pub_hex) { return hash160(hex_decode(pub_hex)); }

}  // namespace

void expect_all_inputs_verify(const Bytes& raw, const std::vector<TwVornUtxo>& spent) {
    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(raw, tx));
    // Must hold before the loop, which indexes the spent coins by input number.
    ASSERT_EQ(tx.inputs.size(), spent.size());
    std::vector<SighashInput> view;
    for (const auto& in : tx.inputs) view.push_back({in.txid_le, in.vout, in.sequence});
    SighashMidstate mid = sighash_midstate(view, tx.outputs);
    for (size_t i = 0; i < tx.inputs.size(); ++i) {
        Bytes sig, pub;
        ASSERT_TRUE(split_unlocking_script(tx.inputs[i].script, sig, pub)) << "input " << i;
        // The hash type byte follows the DER signature and must come off before verification.
        ASSERT_EQ(sig.back(), 0x41) << "input " << i;
        sig.pop_back();
        EXPECT_LE(sig.size(), 71u);
        EXPECT_TRUE(der_has_low_s(sig));
        EXPECT_EQ(hex_encode(pub), spent[i].public_key);
        // A coin without a locking script is taken as a plain payment to its public key's hash.
        Bytes code = spent[i].locking_script.empty() ? p2pkh_script(hash_of(spent[i].public_key).data())
                                                     : spent[i].locking_script;
        Bytes digest = forkid_sighash(tx.version, mid, view[i], code, spent[i].satoshis, tx.lock_time, 0x41);
        EXPECT_TRUE(openssl_verify(pub, digest, sig)) << "input " << i;
    }
}

