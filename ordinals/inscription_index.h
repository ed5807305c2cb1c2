// The inscription index: for each watched address, the unspent outputs that the 1Sat indexer lists
// as inscriptions or BSV-20 lots, with the time of the fetch, so that coin selection never spends a
// 1-satoshi inscription as an ordinary coin. Data only here; the ordinals code fills and reads it.
// Every global here is read and written with wallet_mutex (wallet/wallet_lock.h) held; wiping the
// loaded wallet (clear_chain_caches) empties the index and clears the failure flag.
#pragma once

#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

struct InscriptionIndexEntry {
    std::string address;
    std::unordered_set<std::string> outpoints;  // outpoint_key: lower-case txid, ":", decimal vout
    std::chrono::steady_clock::time_point fetched_at{};
    bool ok = false;  // whether the fetch of the address's txo list succeeded
};

// At most one entry per address.
inline std::vector<InscriptionIndexEntry> inscription_index;
// Set when an indexer fetch failed; for 20 seconds after indexer_failed_at the index is not
// trusted and every 1-satoshi coin counts as an inscription.
inline bool indexer_failed = false;
inline std::chrono::steady_clock::time_point indexer_failed_at{};
