// Test helpers for the wallet file and registry tests: a private data root (LOCALAPPDATA pointed at
// a fresh temporary folder for the life of the object; every test case runs in its own process) and
// a fresh loaded-wallet record.
#pragma once

#include "support/test_data.h"
#include "wallet/coin_state.h"
#include "wallet/wallet_files.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_registry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// A test case with a private data root and the loaded-wallet record bound to one wallet id, whose
// file (not yet written) is `file`; `paths` holds the fixed-path key vectors of its mnemonic.
class BoundWalletTest : public testing::Test {
  protected:
    static constexpr const char* wallet_id = "w1700000000000";
    ScopedDataRoot data;
    nlohmann::json paths = read_test_json("wallet/hd_fixed_paths.json");
    std::string file;
    void SetUp() override {
        reset_wallet_globals();
        tw_vorn.bound_wallet_id = wallet_id;
        file = wallet_file_path(wallet_id);
    }
    void TearDown() override { reset_wallet_globals(); }
};
