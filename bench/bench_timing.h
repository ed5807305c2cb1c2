// Timing loop shared by the benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Seconds one call of `body` takes.
inline double seconds_of(const std::function<void()>& body) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds per call of `body`: calls it in batches of `batch` until at least `min_seconds` have
// passed and at least `min_calls` calls were made.
inline double seconds_per_call(const std::function<void()>& body, double min_seconds, long min_calls = 1,
                               int batch = 1) {
    using clock = std::chrono::steady_clock;
    long n = 0;
    const auto t0 = clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < batch; ++i) body();
        n += batch;
        elapsed = std::chrono::duration<double>(clock::now() - t0).count();
    } while (elapsed < min_seconds || n < min_calls);
    return elapsed / n;
}

// The middle one of timed turns: a turn slowed by another program's burst doesn't move it.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
