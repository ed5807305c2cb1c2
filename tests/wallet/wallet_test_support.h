// Test helpers for the wallet file and registry tests: a private data root (LOCALAPPDATA pointed at
// a fresh temporary folder for the life of the object; every test case runs in its own process) and
// a fresh loaded-wallet record.
#pragma once

#include "wallet/coin_state.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_registry.h"

#include <string>

struct ScopedDataRoot {
    std::string base;  // the folder LOCALAPPDATA names
    std::string root;  // data_root() inside it
    ScopedDataRoot();
    ~ScopedDataRoot();
};

// Empties the loaded wallet, the spent set and the registry's app state.
void reset_wallet_globals();

// Writes bytes to a file; the test fails when it cannot.
void put_file(const std::string& path, const std::string& text);
// The bytes of a file; empty when missing.
std::string get_file(const std::string& path);
