#include "ordinals/parallel_for.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One call's indexes, shared by the pool threads that join it. It lives on the caller's stack, so
// the caller leaves only once it is out of the open list and no thread works on it.
struct Batch {
    const ParallelTask* task = nullptr;
    uint64_t count = 0;
    std::atomic<uint64_t> next{0};
    uint32_t helpers_wanted = 0;  // guarded by the pool's mutex, as is `working`
    uint32_t working = 0;
};

class WorkerPool {
public:
    void run(uint64_t count, uint32_t threads, const ParallelTask& task) {
        Batch batch;
        batch.task = &task;
        batch.count = count;
        bool short_of_threads = false;
        std::unique_lock<std::mutex> lock(mutex_);
        batch.helpers_wanted = static_cast<uint32_t>(std::min<uint64_t>(count, threads));
        open_.push_back(&batch);
        wanted_ += batch.helpers_wanted;
        while (idle_ + starting_ < wanted_) {
            try {
                std::thread([this] { serve(); }).detach();
                ++starting_;
            } catch (const std::system_error&) {
                short_of_threads = true;
                break;
            }
        }
        have_work_.notify_all();
        if (short_of_threads) {
            lock.unlock();
            parallel_for_worker(batch.next, count, task);
            lock.lock();
        }
        batch_left_.wait(lock, [&] { return batch.next.load() >= count && batch.working == 0; });
        auto it = std::find(open_.begin(), open_.end(), &batch);
        if (it != open_.end()) open_.erase(it);
        wanted_ -= batch.helpers_wanted;
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        --starting_;
        ++idle_;
        for (;;) {
            have_work_.wait(lock, [&] { return !open_.empty(); });
            Batch* batch = open_.front();
            if (--batch->helpers_wanted == 0) open_.pop_front();
            --wanted_;
            --idle_;
            ++batch->working;
            lock.unlock();
            parallel_for_worker(batch->next, batch->count, *batch->task);
            lock.lock();
            ++idle_;
            if (--batch->working == 0) batch_left_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable have_work_, batch_left_;
    std::deque<Batch*> open_;  // batches that still take threads, oldest first
    uint64_t wanted_ = 0;      // the threads the open batches still take
    uint64_t idle_ = 0;        // threads waiting for a batch
    uint64_t starting_ = 0;    // threads started that do not wait yet
};

// Never destroyed: its threads wait on it until the process ends.
WorkerPool& worker_pool() {
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

}  // namespace

void parallel_for_worker(std::atomic<uint64_t>& next, uint64_t count, const ParallelTask& task) {
    for (uint64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
}

void parallel_for(uint64_t count, uint32_t threads, const ParallelTask& task) {
    if (count == 0 || !task) return;
    if (count == 1 || threads <= 1) {
        for (uint64_t i = 0; i < count; ++i) task(i);
        return;
    }
    worker_pool().run(count, threads, task);
}
