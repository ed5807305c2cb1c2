// Per-wallet coin state shared by the explorer readers, the coin cache, the coin-state snapshots,
// the refresh and the payments: which coins exist, which this program has just spent, and which own
// outputs of its latest sends may be spent before the chain services list them.
// Every global here belongs to the loaded wallet and is read and written only with wallet_mutex
// (wallet/wallet_lock.h) held; the records carry no lock of their own.
#pragma once

#include "wallet/tx_records.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One unspent coin as a chain service lists it. Only the explorer reader builds these from replies.
struct TwVornCoin {
    std::string txid;    // 64 hex digits in display (reversed) byte order, case as received
    int32_t vout = 0;
    int64_t value = 0;   // satoshis, above 0 in a parsed list
    int32_t height = -1; // 0 unconfirmed, -1 the service gave no height
};

// What is known of the coins of one watched address; coin_cache holds at most one per address.
struct CoinCacheEntry {
    std::string address;
    std::vector<TwVornCoin> coins;
    std::chrono::steady_clock::time_point fetched_at{};  // when the entry was last written
    bool ok = false;                 // the last fetch answered
    bool filtered = false;           // mempool-spent outputs were dropped at that fetch
    int64_t reported_balance = -1;   // the explorer's balance for the address; -1 when none
};

// An own output of a recent send that may be spent before the explorer lists it.
struct PendingChange {
    std::string txid;
    int32_t vout = 0;
    int64_t sats = 0;
    int32_t height = 0;        // always 0: unconfirmed
    std::string private_key;   // hex; wiped by destroy_pending_change
    std::string public_key;    // compressed, hex
    Hash160 hash160{};         // the output's P2PKH hash
};

// Outpoint keys (outpoint_key: lower-case txid, ":", decimal vout) this program has spent; every
// marked outpoint is held twice, as passed and with the txid reversed. Mirrored in the spent snapshot.
inline std::unordered_set<std::string> spent_outpoints;
// Outpoint key -> steady-clock time of marking; memory only, so keys read back from the spent
// snapshot have no entry. Survives a wipe of the loaded wallet.
inline std::unordered_map<std::string, std::chrono::steady_clock::time_point> spend_times;

// Outpoint keys of the inputs of a broadcast that is waiting for the services (both txid byte
// orders): coin gathering skips them while the broadcast runs with wallet_mutex released.
inline std::unordered_set<std::string> in_flight_outpoints;

inline std::vector<CoinCacheEntry> coin_cache;
inline std::vector<PendingChange> pending_change;

// The latest send recorded by the bookkeeping after a broadcast, and when.
inline std::string last_send_txid;
inline std::chrono::steady_clock::time_point last_send_at{};
// The txid of the latest successful broadcast; survives a wipe of the loaded wallet.
inline std::string last_broadcast_txid;

// Empty an entry's strings and lists (the private key of a pending change is wiped first).
void destroy_coin_cache_entry(CoinCacheEntry& entry);
void destroy_pending_change(PendingChange& change);
