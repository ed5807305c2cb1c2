// Shared pieces of the ordinals tests: the public 1Sat transactions of
// tests/data/ordinals/inscription_txs.json, raw transactions built to measure, and binary replies
// of the scripted HTTPS peer.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The fixture row of that name ({"name", "txid", "note", "hex", "explorer"}); the test fails when
// there is none.
nlohmann::json mainnet_tx(const std::string& name);
// Output n's locking script of that fixture.
Bytes mainnet_output_script(const std::string& name, int32_t n);

// Version 1, one input per scriptSig size (filled with 0x22), the outputs, lock time 0.
Bytes build_tx(const std::vector<size_t>& script_sigs, const std::vector<std::pair<uint64_t, Bytes>>& outputs);

// A reply of the scripted peer carrying these bytes with status 200.
nlohmann::json bytes_reply(const Bytes& body);
