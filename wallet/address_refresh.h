// Filling the coin cache from the chain: refreshing the stale watched addresses in parallel, one
// address on demand, or every own address through the ordinals indexer. The operations that take
// the caller's lock release wallet_mutex for the network part and take it back to merge; because
// the wallet may be disconnected or switched meanwhile, they reload it and compare its cache key
// first ("wallet changed."). run_refreshes, run_address_refresh, fetch_address_balance and
// indexer_coins touch no wallet state and run unlocked; apply_refreshes and check_pending_change
// need wallet_mutex held. Inside the refreshes no request is made with wallet_mutex held: the one
// presence check of the latest send runs unlocked too (SendProbe).
#pragma once

#include "wallet/coin_state.h"
#include "wallet/wallet_lock.h"

#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

struct AddressRefresh {
    std::string address;
    std::vector<TwVornCoin> coins;
    bool ok = false;                                // the coin listing answered
    std::unordered_set<std::string> inscription_outpoints;
    std::unordered_set<std::string> plain_outpoints;  // listed by the indexer with no inscription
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
// The presence question about the latest send that check_pending_change may have to ask, asked
// with wallet_mutex released: plan_send_probe copies what it needs under the lock before the
// requests, ask_send_probe (no lock) asks the explorer only when a complete listing lacks a
// pending-change row of that send, and the merge then reads the answer instead of waiting for the
// network under the lock.
struct SendProbe {
    std::string txid;             // the latest send, when less than 20 s old and with pending change
    std::vector<PendingChange> rows;  // copies of its pending change (no keys)
    int presence = -1;            // tx_presence of txid; -1 not asked
};
// Caller holds wallet_mutex.
SendProbe plan_send_probe();
// No lock. `listings` are the complete listings just made.
void ask_send_probe(SendProbe& probe, const std::vector<std::pair<std::string, const std::vector<TwVornCoin>*>>& listings);
// ask_send_probe over the jobs that are ok and complete.
void ask_send_probe(SendProbe& probe, const std::vector<AddressRefresh>& jobs);

// Merges finished jobs into the coin state: spent marks the chain contradicts, pending change,
// the cache and the inscription index. Without a probe the presence of the latest send is asked
// with the lock held.
void apply_refreshes(std::vector<AddressRefresh>& jobs);
void apply_refreshes(std::vector<AddressRefresh>& jobs, const SendProbe& probe);
// Drops the address's pending change that a complete listing contradicts (see the .cpp); asks
// tx_presence itself when the rules need it.
void check_pending_change(const std::string& address, const std::vector<TwVornCoin>& coins);
// The same, taking the presence of the latest send from the probe (not asked: undetermined).
void check_pending_change(const std::string& address, const std::vector<TwVornCoin>& coins, const SendProbe& probe);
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
