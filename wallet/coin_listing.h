// The wallet engine's one listing of an address's coins: the explorer's three unspent lists merged,
// ordered by value and de-duplicated, optionally stripped of the coins an unconfirmed transaction of
// the same address already spends. Network I/O on caller-owned data only; no lock, any thread (the
// refresh runs several at once without wallet_mutex).
#pragma once

#include "wallet/coin_state.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

// Clears `coins` (and sets *complete false). True when at least one of "/unspent/all", "/unspent"
// and "/unconfirmed/unspent" answered; `complete` then says whether one of the first two did.
// False with the last list's error text, or "no utxos", when none answered.
bool tw_vorn_list_utxos(const std::string& address, std::vector<TwVornCoin>& coins, std::string& error,
                        bool drop_mempool_spent, bool* complete);
// Removes in place the coins that the address's unconfirmed transactions spend (history, then
// "/txs" POSTs of 20 ids, single "/tx/<id>" GETs when a batch fails; at most 1000 ids). Any failure
// leaves the coins as they are.
void drop_mempool_spent(const std::string& address, std::vector<TwVornCoin>& coins);
// Inserts the outpoint of one "vin" element in both txid byte orders (64-character txids only).
void add_vin_outpoint(std::unordered_set<std::string>& set, const nlohmann::json& vin);
// add_vin_outpoint for each element of a transaction object's "vin" array.
void add_tx_inputs(std::unordered_set<std::string>& set, const nlohmann::json& tx);
// The coin's outpoint key in either txid byte order is in the set.
bool coin_in_outpoint_set(const std::unordered_set<std::string>& set, const TwVornCoin& coin);
