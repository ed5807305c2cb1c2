/*
 * Builds explorer and indexer JSON in memory from scripts and addresses, so that no real
 * transaction is needed. The script helpers return what explorer_tx takes: bytes for outputs, hex
 * for inputs. The address helpers derive from the loaded wallet, so one must be loaded first. A
 * failed decode or derivation is recorded by EXPECT_TRUE, which fails the test but lets the helper
 * return.
 */
#include "listing_fixtures.h"

#include "ordinals/inscription_script.h"
#include "wallet/hd_keys.h"
#include "wallet/wallet_files.h"

#include <gtest/gtest.h>

using nlohmann::json;

json explorer_tx(const std::string& txid, const std::vector<std::string>& script_sigs,
                 const std::vector<std::pair<int64_t, Bytes>>& outputs) {
    json vin = json::array(), vout = json::array();
    for (const std::string& sig : script_sigs) vin.push_back({{"txid", std::string(64, '0')}, {"vout", 0}, {"scriptSig", {{"asm", ""}, {"hex", sig}}}});
    int n = 0;
    // An output's place in the list becomes its "n", and satoshis become coins: 150,000,000 gives
    // 1.5.
    for (const auto& [sats, script] : outputs)
        vout.push_back({{"n", n++}, {"value", static_cast<double>(sats) / 1e8}, {"scriptPubKey", {{"hex", hex_encode(script)}}}});
    return {{"txid", txid}, {"hash", txid}, {"vin", vin}, {"vout", vout}};
}

Bytes p2pkh_to(const std::string& address) {
    // Zeroed so that the script is built from defined bytes even when the address does not decode.
    uint8_t hash[20] = {};
    EXPECT_TRUE(base58check_decode(address, hash)) << address;
    return p2pkh_script(hash);
}

Bytes inscription_to(const std::string& address, const std::string& type, const std::string& body,
                     const std::string& name_text) {
    uint8_t hash[20] = {};
    EXPECT_TRUE(base58check_decode(address, hash)) << address;
    return inscription_output_script(hash, type, Bytes(body.begin(), body.end()), name_text, "");
}

std::string unlocking_script_of(const std::string& pub_hex) {
    Bytes script;
    // Filler of a signature's length, not a real signature: the script can show its key but would
    // not verify.
    push_script_data(script, Bytes(72, 0x30));
    push_script_data(script, hex_decode(pub_hex));
    return hex_encode(script);
}

std::string ordinals_address(uint32_t i) {
    std::string priv, pub, address;
    EXPECT_TRUE(derive_account_key(5, i, priv, pub, address));
    // Only the address is needed, so the private key is wiped before returning.
    wipe_string(priv);
    return address;
}

std::string ordinals_change_address(uint32_t i) {
    std::string priv, pub, address;
    EXPECT_TRUE(derive_ord_change_key(i, priv, pub, address));
    wipe_string(priv);
    return address;
}

json indexer_txo(const std::string& txid, int32_t vout, const std::string& owner, const json& data, const std::string& origin) {
    const std::string outpoint = txid + "_" + std::to_string(vout);
    json txo = {{"txid", txid}, {"vout", vout}, {"outpoint", outpoint}, {"satoshis", 1}, {"height", 900000}, {"owner", owner}};
    if (!data.is_null()) txo["data"] = data;
    // With no origin given the output is its own origin, as for a first mint; null data is left
    // out of both places.
    txo["origin"] = {{"outpoint", origin.empty() ? outpoint : origin}};
    if (!data.is_null()) txo["origin"]["data"] = data;
    return txo;
}

#include "ordinals/chain_caches.h"
#include "wallet/coin_test_support.h"

bool explorer_caches_built() {
    ChainScope chain;
    const std::string txid = label_txid("probe of the transaction cache");
    chain.woc("/tx/" + txid, {ok_json({{"txid", txid}, {"vout", json::array()}})});
    json tx;
    // True only if the fetch succeeds with the answer prepared above.
    return fetch_tx_json(txid, tx);
}
