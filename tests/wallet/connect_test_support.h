// Test helpers for the connect handshake and the session operations: an app-mode registry of two
// HD wallets ("w1" with the fixed-paths phrase, "w2" with a second phrase) in a private data root.
#pragma once

#include "wallet/wallet_test_support.h"

#include <nlohmann/json.hpp>

#include <string>

inline const char* const second_phrase =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";

// Writes a plain HD wallet file for the id.
void put_hd_wallet(const std::string& id, const std::string& phrase, const std::string& paymail = {});

// Two wallets in the registry, app mode set by init_wallet_registry (unbound: two wallets).
struct TwoWalletApp {
    ScopedDataRoot data;
    nlohmann::json paths;  // tests/data/wallet/hd_fixed_paths.json
    TwoWalletApp();
    ~TwoWalletApp();
    // The "address" of the fixture path, e.g. "m/44'/236'/3'/0/0".
    std::string fixture(const std::string& path, const char* field) const;
};
