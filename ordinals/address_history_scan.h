// Inscriptions found by reading transactions themselves from the block explorer: the candidates
// come from local files and, when asked, the explorer's address histories; every 1-satoshi output
// with an envelope is an owned find (locked to a watch address) or a foreign inscription. The
// listing keeps this full-history mode switched off, so no path of the program runs the scan yet.
// Also the reader of one explorer output that carries a BSV-20 inscription.
// Runs on its caller's thread without wallet_mutex; reads its arguments, the inbox, history and
// content-cache files, and caches every body found. Failures skip a candidate or an output.
#pragma once

#include "ordinals/bsv20_fields.h"
#include "ordinals/owned_ordinals.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct ForeignInscription {
    uint8_t hash160[20] = {};
    std::string address;  // P2PKH address of the hash
    std::string key;      // txid, "_", output index
    std::string type;
    std::string name;
    std::string icon;
    std::string amt;
    Bytes body;
};

void scan_address_history(const std::vector<std::string>& own_addresses, const std::vector<std::string>& watch,
                          std::vector<LocalOrd>& owned, std::vector<ForeignInscription>& foreign,
                          const std::vector<std::string>& seed_txids, bool fetch_histories, bool wide_local_scan,
                          const std::unordered_set<std::string>* skip, std::unordered_set<std::string>* visited);

// One explorer output whose script is a P2PKH lock with an inscription carrying a BSV-20 body:
// the lock's hash, the body's fields and txid_index as key; the body is cached under the key.
bool parse_bsv20_output(const nlohmann::json& output, const std::string& txid, int32_t vout, uint8_t hash160[20],
                        Bsv20Fields& fields, std::string& key);
