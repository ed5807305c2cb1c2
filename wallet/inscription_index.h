// The inscription index: for each watched address, the unspent outputs that the 1Sat indexer lists
// as inscriptions or BSV-20 lots, with the time of the fetch, so that coin selection never spends a
// 1-satoshi inscription as an ordinary coin; and the readers of the indexer's txo records that tell
// an inscription from a plain coin.
// Every global here is read and written with wallet_mutex (wallet/wallet_lock.h) held; wiping the
// loaded wallet (clear_chain_caches) empties the index and clears the failure flag. The record
// readers and fetch_inscription_outpoints touch no shared state and run on any thread, unlocked.
#pragma once

#include "wallet/coin_state.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

struct InscriptionIndexEntry {
    std::string address;
    std::unordered_set<std::string> outpoints;  // outpoint_key: lower-case txid, ":", decimal vout
    std::chrono::steady_clock::time_point fetched_at{};
    bool ok = false;  // whether the fetch of the address's txo list succeeded
    // Outpoints the same txo list named with no origin and no inscription data: the only 1-satoshi
    // coins that may be spent, since an ordinal received a moment ago is not listed yet.
    std::unordered_set<std::string> plain;
};

// At most one entry per address.
inline std::vector<InscriptionIndexEntry> inscription_index;
// Set when an indexer fetch failed; for 20 seconds after indexer_failed_at the index is not
// trusted and every 1-satoshi coin counts as an inscription.
inline bool indexer_failed = false;
inline std::chrono::steady_clock::time_point indexer_failed_at{};

// The record's "origin" when it is a text; an object's "outpoint" text (empty when absent); empty
// for an absent or null origin or any other form. Throws nlohmann::json::type_error when an origin
// object's "outpoint" is not a text (the caller catches it).
std::string read_txo_origin(const nlohmann::json& txo);
// An object holding "insc", "map", "bsv20" or "bsv21" whose value is itself an object.
bool is_inscription_kind(const nlohmann::json& data);
// The record's own "data" is an inscription kind, or else the "data" inside an "origin" object is.
bool txo_has_inscription_data(const nlohmann::json& txo);
// data.insc.file.type when "insc" and "file" are objects and "type" a text; else empty.
std::string data_content_type(const nlohmann::json& data);
// data_content_type of the record's "data", else of the origin object's "data".
std::string txo_content_type(const nlohmann::json& txo);
// An identity issue: data.insc.json is an object with "protocol" "TW-Identity" and "type"
// "id_issue"; it is copied into `issue`.
bool read_identity_issue(const nlohmann::json& data, nlohmann::json& issue);
// read_identity_issue of the record's "data", else of the origin object's "data".
bool txo_identity_issue(const nlohmann::json& txo, nlohmann::json& issue);
// The display name of an identity-certificate kind ("id_age" -> "ID-age", ...); empty for others.
std::string certificate_kind_name(const std::string& kind);
// The kind's display name, followed by " (handle)" when the subject is another key than the loaded
// wallet's identity key and has a handle (trimmed, cut before "@", at most 32 bytes). Empty for an
// unknown kind. Caller holds wallet_mutex (reads the identity key).
std::string certificate_label(const nlohmann::json& issue);
// certificate_label of an inscription body of 1 to 200,000 bytes that starts with "{" and parses
// as an identity issue; empty for any other body.
std::string body_certificate_label(const std::string& body);

// The inscription and BSV-20 outpoints of one address from the indexer ("/txos/address/<a>/unspent",
// 10 s; then "/bsv20/<a>/unspent", 12 s, whose failure is ignored). The set is emptied first. True
// when the first list answered as a JSON array that reads without a type error. When `plain` is
// given it receives the outpoints of the first list that carry neither an origin nor inscription
// data and are no token lot; it is emptied too, and emptied again on a false answer.
bool fetch_inscription_outpoints(const std::string& address, std::unordered_set<std::string>& outpoints,
                                 std::unordered_set<std::string>* plain = nullptr);
// Replaces the address's entry with {address, the set, now, ok, plain}; ok false also raises
// indexer_failed. Caller holds wallet_mutex.
void store_inscription_index(const std::string& address, const std::unordered_set<std::string>& outpoints, bool ok,
                             const std::unordered_set<std::string>& plain = {});
// The inscription test of a coin at a known address (see the 20-second rules in the .cpp): a listed
// inscription, or a 1-satoshi coin that a fresh, successful entry does not name as plain. Caller
// holds wallet_mutex; no I/O.
bool is_address_inscription(const std::string& address, const TwVornCoin& coin);
// The inscription test without an address: every 1-satoshi coin; within 20 s of an indexer failure
// nothing else; otherwise a coin listed in any entry of any age. Caller holds wallet_mutex; no I/O.
bool is_known_inscription(const TwVornCoin& coin);
