// The wallet engine's reader of the block explorer: WhatsOnChain's unspent-coin lists as TwVornCoin
// records, and whether a transaction is known to the network. Paths are appended to woc_base
// (core/service_settings.h). Nothing here takes a lock or touches shared state: any thread, with or
// without wallet_mutex held. `error` outputs are written only on failure and never cleared here;
// coin lists are appended to, never cleared.
#pragma once

#include "wallet/coin_state.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Appends the coins of one parsed reply (an array, or an object whose "result" is an array):
// elements flagged "isSpentInMempoolTx": true are skipped; txid from "tx_hash" else "txid", vout
// from "tx_pos" else "vout", value only from an integer "value", height from "height" (else -1);
// kept when the txid is 64 hex digits and the value above 0. False for any other reply shape.
bool parse_utxo_json(const nlohmann::json& reply, std::vector<TwVornCoin>& coins);
// One GET (10 s, 404 is a failure) of an unpaged list. Errors: the HTTP text or "bad utxo list".
bool fetch_utxo_list(const std::string& url, std::vector<TwVornCoin>& coins, std::string& error);
// The paged full list "/address/<a>/unspent/all" (20 s per page, at most 40 pages, "?token=" with
// the percent-encoded "nextPageToken"). True when at least one page was read, also when a later
// page failed (its error is then in `error`).
bool fetch_unspent_all(const std::string& address, std::vector<TwVornCoin>& coins, std::string& error);
// The explorer knows the transaction ("/tx/<id>/hex", then "/tx/<id>", 25 s each).
bool tx_on_chain(const std::string& txid);
// 0 found, 1 not found (invalid txid or HTTP 404), 2 undetermined (12 s per request).
int tx_presence(const std::string& txid);
// "/tx/<id>/hex" answered with more than 20 characters within 2 s.
bool tx_seen_quick(const std::string& txid);
