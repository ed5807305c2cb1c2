// What the ordinal scanners share when they ask the block explorer many independent questions: a
// bounded set of threads over one index counter (ordinals/parallel_for.h), the explorer's
// transaction JSON kept for the life of the process, and the spent state of single outputs kept
// until the next listing run. The caches may be used from any thread at once; spent_cache_mutex
// guards them and is held only for look-ups and stores, never across a request nor while another
// lock is taken. Nothing here throws or reports a message: failures are false or a spent state.
#pragma once

#include "ordinals/parallel_for.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

// The spent state of one output, as check_outpoint_spent answers it.
enum SpentState : int32_t {
    spent_state_spent = 0,      // the spender's txid is known (cached)
    spent_state_unspent = 1,    // the explorer answered without a valid spender (not cached)
    spent_state_unknown = 2,    // no usable answer (not cached)
    spent_state_no_such_tx = 3, // the transaction does not exist (cached)
};

inline std::mutex spent_cache_mutex;
// Keyed by the txid exactly as the caller gave it. Guarded by spent_cache_mutex; never emptied.
inline std::unordered_map<std::string, nlohmann::json> tx_json_cache;
// Keyed by txid as given, "/", vout. Guarded by spent_cache_mutex; emptied by clear_spent_cache.
inline std::unordered_map<std::string, int32_t> spent_state_cache;
inline std::unordered_map<std::string, std::string> spent_spender_cache;

// The explorer's "/tx/<txid>" object (15 s, 404 a failure), from the cache when known. True with
// `out` replaced; false with `out` untouched for a failed request, a reply that is not JSON or not
// an object (nothing cached then).
bool fetch_tx_json(const std::string& txid, nlohmann::json& out);

// "/tx/<txid>/<vout>/spent" (15 s, a 404 body read like any answer). `spender` is emptied and set
// only with spent_state_spent: a 64-hex "txid" other than the outpoint's own. A request that fails
// with HTTP 400 or 404 asks tx_presence whether the transaction exists (spent_state_no_such_tx when
// not). States 0 and 3 are cached.
int32_t check_outpoint_spent(const std::string& txid, int32_t vout, std::string& spender);

// Forgets every cached spent state; the transaction cache is kept.
void clear_spent_cache();
