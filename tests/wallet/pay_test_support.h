// Test helpers of the broadcast, payment and balance tests: a loaded HD wallet, the service
// addresses pointed at the scripted peer for one test, and waiting for a detached thread's requests.
#pragma once

#include "wallet/tx_records.h"

#include <nlohmann/json.hpp>

#include <string>

// The BIP39 phrase of the loaded test wallet ("abandon" x 11, "about").
extern const char* const kTestPhrase;

// Empties the loaded wallet and the coin state, then loads an HD wallet of kTestPhrase in memory
// (no file) with its keys applied.
void load_test_hd_wallet();

// Points woc_base and arc_base at private paths of the scripted peer (woc_path and arc_path under
// unique_path) and the house at a closed port, restoring all four settings when it ends.
struct ServiceScope {
    std::string woc, arc;  // the base addresses in force
    ServiceScope();
    ~ServiceScope();
    // Points the house at the pinned listener of the scripted peer; false when there is none.
    bool use_house();

  private:
    std::string saved_woc, saved_arc, saved_host, saved_ip;
};

// The recorded requests under the prefix once there are at least `count`, waiting up to `seconds`.
nlohmann::json wait_for_requests(const std::string& prefix, size_t count, double seconds);

// A coin of the loaded wallet's current key, with a made-up txid from `n`.
TwVornUtxo wallet_coin(int n, int64_t sats, int32_t height = 100);
