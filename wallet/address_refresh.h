// Filling the coin cache from the chain: refreshing the stale watched addresses in parallel, one
// address on demand, or every own address through the ordinals indexer. The operations that take
// the caller's lock release wallet_mutex for the network part and take it back to merge; because
// the wallet may be disconnected or switched meanwhile, they reload it and compare its cache key
// first ("wallet changed."). run_refreshes, run_address_refresh, fetch_address_balance and
// indexer_coins touch no wallet state and run unlocked; apply_refreshes and check_pending_change
// need wallet_mutex held.
#pragma once

#include "wallet/coin_state.h"
#include "wallet/wallet_lock.h"

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

struct AddressRefresh {
    std::string address;
    std::vector<TwVornCoin> coins;
    bool ok = false;                                // the coin listing answered
    std::unordered_set<std::string> inscription_outpoints;
    bool inscriptions_ok = false;                   // the indexer answered
    bool drop_mempool_spent = false;
    bool complete = false;                          // the explorer's full lists answered
    int64_t balance = -1;                           // explorer balance; -1 not fetched or failed
};

void destroy_address_refresh(AddressRefresh& job);

// At most this many refresh threads run at once, so a long receive chain does not trip the
// explorer's rate limit.
inline constexpr size_t max_refresh_threads = 8;

// "/address/<a>/balance" (8 s): confirmed + unconfirmed, 0 when negative; -1 on any failure, a
// non-numeric or negative "confirmed".
int64_t fetch_address_balance(const std::string& address);
// Lists the job's coins, its balance when listed, and (with_inscriptions) its inscription outpoints.
void run_address_refresh(AddressRefresh& job, bool with_inscriptions);
// Runs every job on worker threads (at most max_refresh_threads at once) and waits for all.
void run_refreshes(std::vector<AddressRefresh>& jobs, bool with_inscriptions);
// Merges finished jobs into the coin state: spent marks the chain contradicts, pending change,
// the cache and the inscription index.
void apply_refreshes(std::vector<AddressRefresh>& jobs);
// Drops the address's pending change that a complete listing contradicts (see the .cpp).
void check_pending_change(const std::string& address, const std::vector<TwVornCoin>& coins);
// Refreshes every own address whose cache entry is not fresh. Errors "no wallet", "wallet changed.".
bool refresh_stale_addresses(WalletLock& lock, std::string& error);
// Lists one address (no mempool stripping; the indexer always asked). Errors "wallet changed.",
// "utxo lookup failed" (the latter only when `error` was empty).
bool refresh_one_address(WalletLock& lock, const std::string& address, std::vector<TwVornCoin>& coins,
                         std::string& error);
// The indexer's spendable plain coins of an address (inscriptions and token lots skipped, above 1
// sat, height -1). True when at least one was found.
bool indexer_coins(const std::string& address, std::vector<TwVornCoin>& coins);
// indexer_coins of every own address, one after the other, merged into the cache.
void indexer_rescue(WalletLock& lock);
