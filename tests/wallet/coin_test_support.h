// Shared pieces of the coin tests: the explorer and the indexer pointed at the scripted HTTPS peer
// for one test, a loaded HD wallet of the fixed test phrase, and txids named by a label.
#pragma once

#include "support/test_peers.h"
#include "wallet/coin_state.h"
#include "wallet/wallet_test_support.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// SHA-256 of the label in hex: a stable 64-digit txid for fixtures and tests.
std::string label_txid(const std::string& label);

// The label followed by the number (spelled out so GCC 12 sees no overlapping copy).
std::string numbered(const std::string& label, long long n);

// Points woc_base and ordinals_base at paths of the scripted peer private to the running test.
struct ChainScope {
    std::string saved_woc, saved_ord, woc_path, ord_path;
    ChainScope();
    ~ChainScope();
    // Routes GET (or `method`) of a path below the explorer or the indexer.
    // A list, not one JSON value, so that {reply} never collapses into the reply itself.
    void woc(const std::string& path, const std::vector<nlohmann::json>& replies, const std::string& method = "GET") const;
    void ord(const std::string& path, const std::vector<nlohmann::json>& replies) const;
    // The recorded requests below the explorer's path, optionally narrowed by a further prefix.
    nlohmann::json woc_requests(const std::string& prefix = "") const;
};

// A reply of the scripted peer: JSON with status 200, or a status with a text body.
nlohmann::json ok_json(const nlohmann::json& body);
nlohmann::json status_reply(int status, const std::string& body = "");

// Empties the loaded wallet and every coin-state global (cache, pending change, spent marks, last
// send, inscription index).
void reset_coin_globals();
// Loads the HD wallet of tests/data/wallet/hd_fixed_paths.json as bound wallet `id` with recv[1] =
// receive_count (keys derived, no wallet file).
void load_test_wallet(const std::string& id = "w1700000000000", uint32_t receive_count = 7);
// An address of hd_fixed_paths.json by its row.
std::string fixed_address(int row);
