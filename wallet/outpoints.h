// Outpoints (txid and output number) and the locally-spent guard. Every comparison accepts a txid
// in either byte order. The pure helpers touch no shared state and run on any thread; the guard
// tests and clear_chain_caches read the loaded wallet's coin state and must be called with
// wallet_mutex held (they take no lock themselves).
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The maker's house-oracle addresses: three rows of three P2PKH addresses. A deployment setting;
// empty entries never match.
inline std::array<std::array<std::string, 3>, 3> house_oracles;

// Exactly 64 characters, each 0-9, a-f or A-F.
bool is_hex64(const std::string& text);
// Whether `a` is 64 hex digits naming the same transaction as `b`, in either case (byte order as given).
bool same_txid(const std::string& a, const std::string& b);
// The txid lower-cased, ":", the vout in decimal (a negative vout keeps its minus sign).
std::string outpoint_key(const std::string& txid, int32_t vout);
// The txid's two-digit pairs in reverse order, lower-cased, when it has exactly 64 characters (its
// digits are not checked); otherwise empty.
std::string reverse_txid(const std::string& txid);
// Equal vouts and the txids equal ignoring ASCII case, or one the reverse of the other.
bool same_outpoint(const std::string& txid_a, int32_t vout_a, const std::string& txid_b, int32_t vout_b);

// spent_outpoints holds the key of the txid or of its reversed form, however old the mark.
bool is_locally_spent(const std::string& txid, int32_t vout);
// The outpoint is an input of a broadcast still waiting for the services (in_flight_outpoints).
bool is_in_flight(const std::string& txid, int32_t vout);
// spend_times holds one of the two keys with a mark less than 20 seconds old (steady clock).
bool spent_recently(const std::string& txid, int32_t vout);
// Empties coin_cache and inscription_index and clears indexer_failed (used when the loaded wallet
// is wiped).
void clear_chain_caches();
// True when the address is non-empty and equals the first or the third address of a house_oracles
// row; the second address of a row is not an oracle for this test.
bool is_house_oracle(const std::string& address);
