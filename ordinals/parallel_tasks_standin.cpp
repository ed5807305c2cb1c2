// Temporary stand-ins of the shared task runner and the explorer caches until their real bodies
// land: tasks run one after another on the calling thread, and the explorer is never asked, so a
// transaction is "not fetched" and a spent state "unknown".
#include "ordinals/chain_caches.h"

void parallel_for(uint64_t count, uint32_t, const ParallelTask& task) {
    if (!task) return;
    for (uint64_t i = 0; i < count; ++i) task(i);
}

void parallel_for_worker(std::atomic<uint64_t>& next, uint64_t count, const ParallelTask& task) {
    for (uint64_t i = next++; i < count; i = next++) task(i);
}

bool fetch_tx_json(const std::string&, nlohmann::json&) { return false; }

int32_t check_outpoint_spent(const std::string&, int32_t, std::string& spender) {
    spender.clear();
    return spent_state_unknown;
}

void clear_spent_cache() {
    std::lock_guard<std::mutex> lock(spent_cache_mutex);
    spent_state_cache.clear();
    spent_spender_cache.clear();
}
