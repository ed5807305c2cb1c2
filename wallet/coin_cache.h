// The loaded wallet's coin cache (what the last refresh learned of each watched address) and the
// pending change of its latest sends, mirrored in the change snapshot. Every operation runs with
// wallet_mutex held by its caller; adopt_tx_change makes up to two 25-second explorer requests,
// inside that lock unless the caller hands over its unique lock.
#pragma once

#include "wallet/coin_state.h"
#include "wallet/wallet_lock.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Stores one fetch. ok: the fetched coins, plus (keep_previous) the entry's earlier coins not
// locally spent and not listed, plus pending change to this address; the entry is stamped now with
// ok set, `filtered` and the balance (a negative balance keeps an existing entry's value). Not ok:
// an existing entry stays; a missing one is made with the coins, ok false, balance -1.
void update_coin_cache(const std::string& address, const std::vector<TwVornCoin>& coins, bool ok, bool keep_previous,
                       bool filtered, int64_t reported_balance);
// The entry is ok, filtered and younger than 8 seconds.
bool coin_cache_fresh(const std::string& address);
// Copies the entry's coins and ok flag; false (empty list, ok false) without an entry.
bool coin_cache_get(const std::string& address, std::vector<TwVornCoin>& coins, bool& ok);
// Appends the coin unless already there (64-hex txids only); the entry becomes ok, not filtered.
void cache_add_coin(const std::string& address, const TwVornCoin& coin);
// Removes locally spent coins from every entry and makes every entry stale.
void purge_spent_from_cache();
// The txid (either case or byte order) is that of the send recorded less than 20 seconds ago.
bool is_last_send_txid(const std::string& txid);
// After a successful broadcast: records the send, marks its inputs spent, and keeps its own P2PKH
// outputs as pending change (keys from a matching input, else the current key); saves the snapshot.
void after_send_bookkeeping(const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                            const std::string& txid, const Hash160* change_hash);
// Reads a transaction's outputs to own addresses from the explorer into pending_change (not saved).
// True when a row was added.
bool adopt_tx_change(const std::string& txid);
// The same with the lock released for the requests; nothing is adopted when another wallet was
// loaded meanwhile. `lock` owns wallet_mutex on entry and on return.
bool adopt_tx_change(const std::string& txid, WalletLock& lock);
// An explorer "vout" element's amount in satoshis: a numeric "satoshis" (preferred), else a
// numeric "value" in BSV times 10^8, rounded; -1 when it has neither.
int64_t vout_amount_sats(const nlohmann::json& vout);
