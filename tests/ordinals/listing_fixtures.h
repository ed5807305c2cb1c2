// Pieces of the listing tests: explorer transaction JSON built from output scripts, inscriptions
// locked to an address, the indexer's txo records and the loaded wallet's watch addresses.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The explorer's "/tx/<txid>" JSON: one input per unlocking script (hex), outputs with "n",
// "value" in BSV and "scriptPubKey"."hex".
nlohmann::json explorer_tx(const std::string& txid, const std::vector<std::string>& script_sigs,
                           const std::vector<std::pair<int64_t, Bytes>>& outputs);

// A P2PKH lock to the address followed by an envelope.
Bytes inscription_to(const std::string& address, const std::string& type, const std::string& body,
                     const std::string& name_text = "");
Bytes p2pkh_to(const std::string& address);

// An unlocking script <72-byte signature> <compressed key>: what a P2PKH spend of that key shows.
std::string unlocking_script_of(const std::string& pub_hex);

// m/44'/236'/5'/0/i and m/44'/236'/5'/1/i of the loaded test wallet.
std::string ordinals_address(uint32_t i);
std::string ordinals_change_address(uint32_t i);

// A txo record of the indexer: txid, vout, outpoint, satoshis 1, owner, and the given "data".
nlohmann::json indexer_txo(const std::string& txid, int32_t vout, const std::string& owner, const nlohmann::json& data,
                           const std::string& origin = "");

// Skips the test while the explorer caches are the stand-in that never asks the explorer.
bool explorer_caches_built();
#define QM_REQUIRE_EXPLORER_CACHES() \
    if (!explorer_caches_built()) GTEST_SKIP() << "the explorer transaction cache is not built yet"
