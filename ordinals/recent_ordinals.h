// Token lots that arrived a short while ago, before the indexer lists them: the BSV-20 inscription
// outputs paid to a watch address among the latest 24 transactions of each watch address at the
// block explorer. Whether they are still unspent is left to the listing.
// Runs on the listing's worker without wallet_mutex; the per-address tasks run on parallel_for
// threads and meet only in the out list, under a mutex of the call. Failures add nothing.
#pragma once

#include "ordinals/owned_ordinals.h"

#include <mutex>
#include <string>
#include <vector>

// Appends what the tasks found (6 threads, one task per address).
void ingest_woc_recent_ords(const std::vector<std::string>& watch, std::vector<LocalOrd>& out);
// The task of watch[index]; appends its finds to `out` under `mutex`.
void scan_recent_address(const std::vector<std::string>& watch, uint64_t index, std::vector<LocalOrd>& out,
                         std::mutex& mutex);
