// A bounded set of threads over one index counter, for the ordinal scanners' many independent
// questions. The threads belong to one pool for the process: started when first needed and kept,
// waiting, for later calls, since under Wine starting and ending a thread costs most of a
// millisecond, and a listing runs several such batches.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

using ParallelTask = std::function<void(uint64_t index)>;

// Runs task(0) .. task(count-1), each once, on min(count, threads) threads of the pool, and returns
// when every index ran; the calling thread waits meanwhile, and a task may call parallel_for again.
// Nothing for a count of 0 or an empty task; in order on the calling thread for a count of 1 or
// threads <= 1. When no thread can be started the calling thread runs what is left. The task must
// catch its own errors.
void parallel_for(uint64_t count, uint32_t threads, const ParallelTask& task);
// One thread's share of a batch: takes indexes from the shared counter until it reaches count.
void parallel_for_worker(std::atomic<uint64_t>& next, uint64_t count, const ParallelTask& task);
