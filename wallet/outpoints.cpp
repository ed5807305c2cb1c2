/*
 * Turns a txid and output number into lower-case text keys and looks those keys up in the wallet's
 * spent, in-flight and timed marks. Since a txid may arrive in either byte order, the spent tests
 * try the key as given and then the key of the reversed txid. The state itself lives in shared
 * containers declared elsewhere, which the lookups read without adding entries.
 */
#include "wallet/outpoints.h"

#include "core/hex_text.h"
#include "core/text_helpers.h"
#include "wallet/coin_state.h"
#include "wallet/inscription_index.h"

#include <chrono>

namespace {

bool marked_recently(const std::string& key, std::chrono::steady_clock::time_point now) {
    auto it = spend_times.find(key);
    // A mark exactly 20 seconds old no longer counts, and a key without a mark is simply not
    // recent.
    return it != spend_times.end() && now - it->second < std::chrono::seconds(20);
}

}  // namespace

bool is_hex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!is_hex_digit(c)) return false;
    return true;
}

bool same_txid(const std::string& a, const std::string& b) { return is_hex64(a) && equals_nocase(a, b); }

std::string outpoint_key(const std::string& txid, int32_t vout) { return lower_copy(txid) + ":" + std::to_string(vout); }

std::string reverse_txid(const std::string& txid) {
    if (txid.size() != 64) return {};
    std::string out;
    out.reserve(64);
    // Walks the pairs from the end: characters 62 and 63 come out first, 0 and 1 last. Stopping at
    // 2 keeps the unsigned index from wrapping below zero.
    for (size_t i = 64; i >= 2; i -= 2) {
        out.push_back(lower_ascii(txid[i - 2]));
        out.push_back(lower_ascii(txid[i - 1]));
    }
    return out;
}

bool same_outpoint(const std::string& txid_a, int32_t vout_a, const std::string& txid_b, int32_t vout_b) {
    if (vout_a != vout_b) return false;
    if (equals_nocase(txid_a, txid_b)) return true;
    std::string reversed = reverse_txid(txid_a);
    // An empty reversal means txid_a was not 64 characters long, so it must not match an empty
    // txid_b.
    return !reversed.empty() && lower_copy(txid_b) == reversed;
}

bool is_locally_spent(const std::string& txid, int32_t vout) {
    if (spent_outpoints.count(outpoint_key(txid, vout))) return true;
    std::string reversed = reverse_txid(txid);
    return !reversed.empty() && spent_outpoints.count(outpoint_key(reversed, vout)) > 0;
}

bool is_in_flight(const std::string& txid, int32_t vout) {
    return !in_flight_outpoints.empty() && in_flight_outpoints.count(outpoint_key(txid, vout)) > 0;
}

bool spent_recently(const std::string& txid, int32_t vout) {
    auto now = std::chrono::steady_clock::now();
    if (marked_recently(outpoint_key(txid, vout), now)) return true;
    std::string reversed = reverse_txid(txid);
    return !reversed.empty() && marked_recently(outpoint_key(reversed, vout), now);
}

void clear_chain_caches() {
    coin_cache.clear();
    inscription_index.clear();
    indexer_failed = false;
}

bool is_house_oracle(const std::string& address) {
    if (address.empty()) return false;
    for (const auto& row : house_oracles)
        if (address == row[0] || address == row[2]) return true;
    return false;
}
