// The paymail tests share the wallet tests' data-root helpers.
#include "wallet/wallet_test_support.cpp"

#include "paymail/paymail_test_hooks.h"
#include "paymail/paymail_test_support.h"

#include "core/service_settings.h"
#include "paymail/house_lookups.h"
#include "paymail/paymail_registry.h"
#include "support/test_peers.h"
#include "wallet/wallet_lock.h"

#include <mutex>

// The key depends only on the running case, so the upper and lower forms asked for in one case are
// the same key in different letters, and both keep the "02" prefix.
std::string test_identity_key(bool upper) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    // FNV-1a over the case name, spread over 32 bytes.
    uint64_t h = 1469598103934665603ull;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    std::string key = "02";
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int i = 0; i < 64; ++i) {
        h = h * 6364136223846793005ull + 1442695040888963407ull;
        // The digit comes from high bits of the state, since the low bits of such a generator
        // repeat after short cycles.
        key += digits[(h >> 59) & 15];
    }
    return key;
}

void load_test_identity(const std::string& identity_pub, bool hd) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // The whole session is replaced, so nothing from an earlier identity remains. The private key
    // and address are fixed values, not derived from identity_pub.
    tw_vorn = TwVornSession{};
    tw_vorn.hd = hd;
    tw_vorn.priv = std::string(64, '1');
    tw_vorn.pub = identity_pub;
    tw_vorn.address = kAddrGenesis;
    tw_vorn.identity_pub = identity_pub;
}

void RegistryTest::SetUp() {
    reset_wallet_globals();
    std::lock_guard<std::mutex> lock(paymail_registry_mutex);
    // The flag outlives a single case; without this reset a later case would not migrate from its
    // own folder.
    paymail_legacy_migrated = false;
    paymail_legacy_base = data.base + "/program";
    path = paymail_registry_path();
    legacy = data.base + "/program/userinfo/tarrowick_paymail.json";
}

void RegistryTest::TearDown() {
    reset_wallet_globals();
    std::lock_guard<std::mutex> lock(paymail_registry_mutex);
    paymail_legacy_base.clear();
}

// The initializers save the three settings before the body replaces them, and the destructor puts
// them back.
HouseAtPeer::HouseAtPeer() : host(house_host), ip(house_ipv4), port(house_loopback_port) {
    house_host = test_peers().house_host;
    house_ipv4 = test_peers().house_ip;
    house_loopback_port = test_peers().https_port;
}

HouseAtPeer::~HouseAtPeer() {
    house_host = host;
    house_ipv4 = ip;
    house_loopback_port = port;
}
