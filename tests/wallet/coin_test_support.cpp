/*
 * Gives the coin tests a known starting point: emptied globals, a wallet derived from a fixed
 * phrase, and explorer and indexer addresses that lead to scripted replies. A test resets first,
 * then loads the wallet, and routes its replies while a ChainScope is alive. Txids and addresses
 * come from labels and a data file, so they are the same on every run.
 */
#include "wallet/coin_test_support.h"

#include "core/service_settings.h"
#include "support/test_data.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/hd_keys.h"
#include "wallet/inscription_index.h"

#include <gtest/gtest.h>

std::string label_txid(const std::string& label) { return hex_encode(sha256(Bytes(label.begin(), label.end()))); }

std::string numbered(const std::string& label, long long n) {
    std::string out = label;
    out += std::to_string(n);
    return out;
}

// The old addresses are saved in the initializers, before the body overwrites them, so the
// destructor can restore them. A unique path for each scope keeps routes and recorded requests
// apart.
ChainScope::ChainScope()
    : saved_woc(woc_base), saved_ord(ordinals_base), woc_path(scripted::unique_path("woc")),
      ord_path(scripted::unique_path("ord")) {
    woc_base = scripted::https_url(woc_path);
    ordinals_base = scripted::https_url(ord_path);
}

ChainScope::~ChainScope() {
    woc_base = saved_woc;
    ordinals_base = saved_ord;
}

void ChainScope::woc(const std::string& path, const std::vector<nlohmann::json>& replies, const std::string& method) const {
    scripted::route(method, woc_path + path, nlohmann::json(replies));
}

void ChainScope::ord(const std::string& path, const std::vector<nlohmann::json>& replies) const {
    scripted::route("GET", ord_path + path, nlohmann::json(replies));
}

nlohmann::json ChainScope::woc_requests(const std::string& prefix) const { return scripted::requests(woc_path + prefix); }

nlohmann::json ok_json(const nlohmann::json& body) { return {{"status", 200}, {"json", body}}; }

nlohmann::json status_reply(int status, const std::string& body) { return {{"status", status}, {"body", body}}; }

void reset_coin_globals() {
    reset_wallet_globals();
    coin_cache.clear();
    pending_change.clear();
    last_send_txid.clear();
    last_send_at = {};
    last_broadcast_txid.clear();
    inscription_index.clear();
    indexer_failed = false;
    indexer_failed_at = {};
}

// The phrase and counts must be set before apply_hd_keys derives from them. A failed ASSERT
// returns only from this function, so the calling test carries on.
void load_test_wallet(const std::string& id, uint32_t receive_count) {
    static const nlohmann::json paths = read_test_json("wallet/hd_fixed_paths.json");
    tw_vorn.bound_wallet_id = id;
    tw_vorn.hd = true;
    tw_vorn.mnemonic = paths["mnemonic"].get<std::string>();
    tw_vorn.recv = {0, receive_count, 0, 0, 0, 0};
    ASSERT_TRUE(apply_hd_keys());
}

// The row must exist in the file, since indexing a constant JSON array is not range-checked.
std::string fixed_address(int row) {
    static const nlohmann::json paths = read_test_json("wallet/hd_fixed_paths.json");
    return paths["paths"][row]["address"].get<std::string>();
}
