#include "pay_test_support.h"

#include "core/service_settings.h"
#include "support/test_peers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/coin_state.h"
#include "wallet/hd_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

const char* const kTestPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

void load_test_hd_wallet() {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    tw_vorn = TwVornSession{};
    spent_outpoints.clear();
    spend_times.clear();
    coin_cache.clear();
    pending_change.clear();
    last_send_txid.clear();
    last_broadcast_txid.clear();
    tw_vorn.hd = true;
    tw_vorn.mnemonic = kTestPhrase;
    tw_vorn.bound_wallet_id = "wtest";
    ASSERT_TRUE(apply_hd_keys());
}

ServiceScope::ServiceScope()
    : saved_woc(woc_base), saved_arc(arc_base), saved_host(house_host), saved_ip(house_ipv4) {
    woc = scripted::https_url(scripted::unique_path("woc"));
    arc = scripted::https_url(scripted::unique_path("arc"));
    woc_base = woc;
    arc_base = arc;
    // Nothing listens on port 443 of this address, so the house route fails at once.
    house_host = "house.invalid";
    house_ipv4 = "127.0.0.1";
}

ServiceScope::~ServiceScope() {
    woc_base = saved_woc;
    arc_base = saved_arc;
    house_host = saved_host;
    house_ipv4 = saved_ip;
}

bool ServiceScope::use_house() {
    if (test_peers().house_ip.empty()) return false;
    house_host = test_peers().house_host;
    house_ipv4 = test_peers().house_ip;
    return true;
}

nlohmann::json wait_for_requests(const std::string& prefix, size_t count, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    nlohmann::json seen = scripted::requests(prefix);
    while (seen.size() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = scripted::requests(prefix);
    }
    return seen;
}

TwVornUtxo wallet_coin(int n, int64_t sats, int32_t height) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    TwVornUtxo u;
    u.txid = hex_encode(sha256(Bytes{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0x5A}));
    u.vout = n % 3;
    u.satoshis = sats;
    u.height = height;
    u.private_key = tw_vorn.priv;
    u.public_key = tw_vorn.pub;
    Bytes h = hash160(hex_decode(tw_vorn.pub));
    std::copy(h.begin(), h.end(), u.hash160.begin());
    return u;
}
