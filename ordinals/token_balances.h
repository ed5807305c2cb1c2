// BSV-20/21 token facts from the 1Sat indexer for the ordinal listing: token names and icons
// ("/bsv20/id/<id>"), the per-address balance lists ("/bsv20/<address>/unspent") read in every item
// shape the indexer uses ("amt", "balance", "data.bsv20", "data.bsv21"), the amounts and decimals
// of one listing run by outpoint, the token fields of a txo record, and Base64.
// token_balance_amounts and token_balance_decs belong to the listing's own thread (no lock); the
// fetches touch no shared state; fetch_token_infos writes its map under the caller's mutex.
// Network and parse failures are silent: false, or outputs left as they were.
#pragma once

#include "ordinals/bsv20_fields.h"
#include "ordinals/owned_ordinals.h"
#include "ordinals/ord_rows.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The token whose display name is built in ("Turvalen Coin"): a txid, "_" and "0". A deployment
// setting; empty matches nothing.
inline std::string featured_token_id;

// Lower-cased outpoint -> amount and decimals of the current listing run.
inline std::unordered_map<std::string, std::string> token_balance_amounts;
inline std::unordered_map<std::string, std::string> token_balance_decs;

using TokenInfoMap = std::unordered_map<std::string, std::pair<std::string, std::string>>;

std::string featured_token_name(const std::string& token_id);
// 1 to 6 ASCII letters or digits.
bool is_ticker_like(const std::string& name);

// Fills an empty name (indexer "name", "sym", "tick", cleaned; the featured name first and over a
// ticker-like one) and an empty icon. Nothing for an id of 65 characters or fewer.
void fetch_token_info(const std::string& token_id, std::string& name, std::string* icon);
// parallel_for task: fetch_token_info of ids[index]; a non-empty name or icon goes into the map.
void fetch_token_infos(const std::vector<std::string>& ids, uint64_t index, TokenInfoMap& result, std::mutex& mutex);

// Base64 without line breaks; empty on failure.
Bytes tw_vorn_base64_to_bytes(const std::string& text);

// The address's token balance array (out becomes [] first). False for an empty address, a failed
// request or an answer that is not a JSON array.
bool fetch_token_balances(const std::string& address, nlohmann::json& out, int timeout_seconds);

// The token fields of an indexer txo record ("data"."bsv20", "bsv21" or a bsv-20 inscription JSON).
// True when an id or an amount was read.
bool read_txo_token(const nlohmann::json& txo, std::string& id, std::string& amt, std::string& name,
                    std::string& dec, std::string& icon);

std::string read_item_amount(const nlohmann::json& item);
std::string read_item_dec(const nlohmann::json& item);
std::string read_item_token_id(const nlohmann::json& item);

// Stores the item's amount and decimals under its outpoint (and txid_vout) for this run.
void record_item_balance(const nlohmann::json& item);
std::string balance_amount_for(const std::string& origin, const std::string& txid, int32_t vout);
std::string balance_dec_for(const std::string& origin, const std::string& txid, int32_t vout);

// Fills the row's amt, dec and missing token_id from this run's balances, the wallet-held item, and
// a transfer's or mint's own amount (never a deploy's).
void fill_token_amounts(TwVornOrdRow& row, const Bsv20Fields& fields, const OwnedOrdinal* item);

// The unspent items of one address's token list as found items (bodies cached from their scripts).
void ingest_token_items(const AddressScanSlot& slot, const nlohmann::json& items, std::vector<LocalOrd>& out);
