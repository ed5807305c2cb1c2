// The pool behind parallel_for: its threads are kept for later calls, a task may start a batch of
// its own, and no batch runs on more threads than it asked for.
#include "ordinals/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// How many threads ever ran a task of these tests: each counts itself once.
std::atomic<int> threads_seen{0};
thread_local bool counted = false;

void count_this_thread() {
    if (!counted) {
        counted = true;
        ++threads_seen;
    }
}

// The most tasks of one batch that ran at the same moment.
struct Concurrency {
    std::atomic<int> now{0}, most{0};
    void enter() {
        const int n = ++now;
        for (int seen = most.load(); n > seen && !most.compare_exchange_weak(seen, n);) {
        }
    }
    void leave() { --now; }
};

}  // namespace

TEST(ParallelForPool, LaterCallsRunOnTheThreadsOfTheFirst) {
    threads_seen = 0;
    for (int call = 0; call < 20; ++call) {
        std::atomic<uint64_t> ran{0};
        parallel_for(40, 4, [&](uint64_t) {
            count_this_thread();
            ++ran;
        });
        ASSERT_EQ(ran.load(), 40u) << "call " << call;
    }
    // threads started for each call would be new ones every time
    EXPECT_LE(threads_seen.load(), 4);
}

TEST(ParallelForPool, ATasksOwnBatchFinishesWithinItsThreads) {
    Concurrency outer;
    std::atomic<uint64_t> inner_runs{0};
    std::atomic<int> inner_most{0};
    parallel_for(6, 3, [&](uint64_t) {
        outer.enter();
        Concurrency inner;
        parallel_for(50, 5, [&](uint64_t) {
            inner.enter();
            ++inner_runs;
            inner.leave();
        });
        for (int seen = inner_most.load(); inner.most > seen && !inner_most.compare_exchange_weak(seen, inner.most);) {
        }
        outer.leave();
    });
    EXPECT_EQ(inner_runs.load(), 300u);
    EXPECT_LE(outer.most.load(), 3);
    EXPECT_LE(inner_most.load(), 5);
}
