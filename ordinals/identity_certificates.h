// Identity certificates of the maker's identity oracle: 1-satoshi inscriptions whose JSON body is an
// identity issue ("TW-Identity", "id_issue"), found among the oracle's latest issuing transactions
// and paid to a watch address. A transaction counts only when one of its inputs is signed by the
// oracle's own key (its P2PKH unlocking script carries a public key of the oracle's address), so an
// inscription that anyone else sent to a watched address never becomes a certificate.
// Runs on the listing's worker; takes wallet_mutex only to copy the identity key, never across a
// request. Failures skip a source, a transaction or an output; nothing is reported.
#pragma once

#include "ordinals/ord_rows.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

// The P2PKH address of the identity oracle. A deployment setting; empty asks no explorer history.
inline std::string identity_oracle_address;

inline constexpr size_t kCertificateTxids = 12;

// Adds the lower-cased 64-hex txids of one answer ("txids" or "result" array of texts or objects
// with "tx_hash" / "txid") until the list holds 12.
void collect_cert_txids(std::vector<std::string>& list, std::unordered_set<std::string>& seen, const nlohmann::json& answer);

// Whether an input of the explorer transaction unlocks a P2PKH output of the key hash.
bool tx_spends_from(const nlohmann::json& tx, const uint8_t hash20[20]);

// Empties the rows, then appends one identity row per certificate paid to a watch address.
void scan_identity_certificates(const std::vector<std::string>& watch, std::vector<TwVornOrdRow>& rows);
