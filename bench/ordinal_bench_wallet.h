// The wallet of the ordinal benchmarks: the test phrase's keys, 2,000 owned inscriptions the indexer
// lists (content type, body and name cached) and 200 token lots of 10 tokens, with the indexer's
// unspent-output and token lists routed at the scripted HTTPS peer under `ord_path`.
#pragma once

#include "ordinals/ord_cache.h"
#include "support/test_peers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/hd_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <string>

namespace ordinal_bench {

constexpr int kOwned = 2000, kLots = 200;

inline std::string txid_of(const std::string& label) { return hex_encode(sha256(Bytes(label.begin(), label.end()))); }

// Binds the wallet in memory and books its inscriptions; with `seed`, also fills the content cache
// and routes the indexer. False when the phrase gives no keys.
inline bool set_up_wallet(const std::string& ord_path, bool seed) {
    using nlohmann::json;
    std::string address;
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    tw_vorn.bound_wallet_id = "wbench";
    tw_vorn.hd = true;
    tw_vorn.mnemonic = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    tw_vorn.recv = {0, 3, 0, 0, 0, 0};
    if (!apply_hd_keys()) return false;
    std::string priv, pub;
    derive_account_key(5, 0, priv, pub, address);
    wipe_string(priv);
    json txos = json::array(), tokens = json::array();
    for (int i = 0; i < kOwned; ++i) {
        const std::string txid = txid_of("owned " + std::to_string(i)), origin = txid + "_0";
        const std::string type = i % 2 ? "image/png" : "text/plain", name = "Item " + std::to_string(i);
        txos.push_back({{"txid", txid}, {"vout", 0}, {"outpoint", origin}, {"satoshis", 1}, {"height", 900000 + i}, {"owner", address},
                        {"origin", {{"outpoint", origin}, {"data", {{"insc", {{"file", {{"type", type}}}}}}}}},
                        {"data", {{"insc", {{"file", {{"type", type}}}}}}}});
        if (seed) {
            write_ord_cache(origin, type, Bytes{'b', 'o', 'd', 'y'});
            write_ord_cache_name(origin, name);
        }
        OwnedOrdinal o;
        o.origin = origin;
        o.txid = txid;
        o.type = type;
        o.address = address;
        o.name = name;
        tw_vorn.owned_ordinals.push_back(o);
    }
    for (int i = 0; i < kLots; ++i) {
        const std::string txid = txid_of("lot " + std::to_string(i)), id = txid_of("token " + std::to_string(i % 10)) + "_0";
        const json bsv20 = {{"id", id}, {"amt", std::to_string(100 + i)}, {"dec", 0}, {"name", "Bench Token " + std::to_string(i % 10)}};
        txos.push_back({{"txid", txid}, {"vout", 1}, {"outpoint", txid + "_1"}, {"satoshis", 1}, {"owner", address}, {"data", {{"bsv20", bsv20}}}});
        tokens.push_back({{"txid", txid}, {"vout", 1}, {"outpoint", txid + "_1"}, {"amt", std::to_string(100 + i)}, {"id", id}});
        const std::string body = R"({"p":"bsv-20","op":"transfer","amt":")" + std::to_string(100 + i) + R"(","id":")" + id + "\"}";
        if (seed) write_ord_cache(txid + "_1", "application/bsv-20", Bytes(body.begin(), body.end()));
    }
    if (seed) {
        scripted::route("GET", ord_path + "/txos/address/" + address + "/unspent", json::array({{{"status", 200}, {"json", txos}}}));
        scripted::route("GET", ord_path + "/bsv20/" + address + "/unspent", json::array({{{"status", 200}, {"json", tokens}}}));
    }
    return true;
}

}  // namespace ordinal_bench
