// Balances and the wallet-status job: the spendable balance of the loaded wallet and its balance
// file, the balance of any address, receive-address discovery beyond the receive counter, the
// re-reading of wallet-file fields the companion may have changed, one page of an address's
// history, and tw_vorn_refresh_status, which ties them together on the status worker.
// Locks as noted per function; discovery_mutex is taken before wallet_mutex. The status job and the
// discovery hold wallet_mutex and discovery_mutex only around memory work, never across a request.
#pragma once

#include "wallet/chain_replies.h"
#include "wallet/coin_state.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

struct TwVornStatus {
    bool ok = false;        // a wallet is bound and loaded
    bool hd = false;
    bool answered = false;  // some own address has a coin list from a lookup that answered
    std::string address;    // the current receive address
    int64_t balance = 0;    // spendable sats, or last_balance when not computed; 0 without a wallet
};

// The first receive index discovery has not asked about yet. Guarded by discovery_mutex, which is
// held only around memory work (never across a request), before wallet_mutex.
inline std::mutex discovery_mutex;
inline uint32_t discovery_next_index = 0;
// Makes concurrent discoveries run one after the other; held across the balance requests, so
// nothing else may wait for it.
inline std::mutex discovery_run_mutex;

// The sum of the address's listed coins (mempool-spent coins stripped), -1 on failure with the
// listing's error; -1 and "address looks wrong." for a text shorter than 25 or longer than 35
// characters, without a request. No lock; any worker.
int64_t tw_vorn_address_balance(const std::string& address, std::string& error);

// A copy of the current address of the loaded wallet, empty when none loads. Takes wallet_mutex.
std::string current_address();

// Picks up the receive counters (raised only), "ord_avatar" and "paymail" the companion wrote into
// the wallet file since the load; re-derives the keys when recv[1] rose in an HD wallet. Caller
// holds wallet_mutex.
void reload_wallet_fields();

// One history request shared by several paths of one address.
struct HistoryRequest {
    std::vector<std::string>* txids = nullptr;  // appended to
    size_t limit = 0;
    std::string address;
    std::unordered_set<std::string>* seen = nullptr;
};
// GETs woc_base + "/address/" + address + path (25 s) and appends the 64-character "tx_hash" (or
// "txid") values from the page's end towards its start, skipping seen ones, up to the limit.
// Failures add nothing. No lock.
void address_history(const HistoryRequest& request, const std::string& path);

struct SpendableCount {
    std::unordered_set<std::string> seen;  // outpoint keys, both txid byte orders
    int64_t total = 0;
};
// Adds the coin's value once, unless it is locally spent or an inscription (by the address's index,
// or any index when the address is empty). Caller holds wallet_mutex.
void count_spendable_coin(const TwVornCoin& coin, const std::string& address, SpendableCount& count);

// The current address's answered cache entry (or its reported balance), plus the wallet's own
// house-oracle coins and pending change of at least 1,000 sats. -1 when the current address has no
// answered entry and nothing else counted. Caller holds wallet_mutex.
int64_t spendable_balance();

// Data root + "/tx_hist/" + wallet_cache_key + "_face.json". Caller holds wallet_mutex.
std::string balance_face_path();
// {"address","sats"} compact over the file; nothing for negative sats or no address; failures
// ignored. Caller holds wallet_mutex.
void write_balance_face(int64_t sats);
// After a send of `spent` sats (0 or less: none): measures the spendable balance, holds it at the
// expected balance when the explorer lags more than 8,000 sats behind, stores it in last_balance,
// writes the balance file and emits "[TW-BALANCE]". Only when standard output is not a terminal.
// Caller holds wallet_mutex.
void publish_balance(int64_t spent);

// POSTs the candidates' addresses to woc_base + "/addresses/balance" (20 s, 4 attempts) and raises
// `highest` to the index of every candidate with a positive confirmed or unconfirmed balance.
// False when the POST fails, the reply does not parse or has another shape, or an "address" is not
// a text. True for an empty batch. No lock.
bool post_balance_batch(const std::vector<ReceiveCandidate>& candidates, uint32_t& highest);

// Asks about up to 400 receive addresses past recv[1] not asked about before, in batches of 20, and
// raises recv[1] (saving the wallet file) to the highest one holding money. Takes
// discovery_run_mutex for the whole run, and discovery_mutex then wallet_mutex around memory work
// only; answers that come back after the wallet was disconnected or switched are dropped.
void discover_receive_addresses();

// The wallet-status job; see the header comment. Takes and releases wallet_mutex itself; worker
// thread only (it waits for the network).
void tw_vorn_refresh_status(TwVornStatus& status);
