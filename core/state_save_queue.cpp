#include "core/state_save_queue.h"

#include "core/app_state.h"
#include "core/core_test_hooks.h"
#include "core/state_writer.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Guarded by queue_mutex. Lock order: state_mutex, then queue_mutex; the writer, which takes them
// the other way round, only ever tries state_mutex.
std::mutex queue_mutex;
std::condition_variable queue_changed;
bool running = false;
bool stopping = false;
uint64_t marked = 0;   // changes marked so far
uint64_t taken = 0;    // changes the newest snapshot holds
uint64_t written = 0;  // changes whose write has ended
bool last_ok = true;
bool held = false;  // writes held back until the stored letters are in memory
uint64_t writes_done = 0;
void (*write_listener)(bool) = nullptr;
std::thread writer;

// A snapshot taken by a save_state_checked caller, who waits for its outcome.
struct Handed {
    StateSnapshot snap;
    uint64_t seq = 0;
    std::vector<std::shared_ptr<std::promise<bool>>> waiters;
};
std::unique_ptr<Handed> handed;

// Takes state_mutex for the writer, unless a caller hands over a snapshot meanwhile (that caller
// may hold state_mutex while it waits, so blocking on the lock could wait forever).
bool lock_state_unless_handed(std::unique_lock<std::mutex>& queue) {
    for (;;) {
        if (handed) return false;
        if (state_mutex.try_lock()) return true;
        queue_changed.wait_for(queue, std::chrono::milliseconds(2));
    }
}

void write_loop() {
    std::unique_lock<std::mutex> queue(queue_mutex);
    for (;;) {
        queue_changed.wait(queue, [] { return handed || (marked > taken && !held) || stopping; });
        std::unique_ptr<Handed> job;
        if (handed) {
            job = std::move(handed);
        } else if (marked > taken && !held) {
            if (!lock_state_unless_handed(queue)) continue;
            job = std::make_unique<Handed>();
            job->seq = marked;  // every change marked so far was made under the lock now held
            queue.unlock();
            {
                std::lock_guard<std::recursive_mutex> state(state_mutex, std::adopt_lock);
                try {
                    job->snap = take_state_snapshot(static_cast<int64_t>(std::time(nullptr)));
                } catch (...) {
                    job->snap = StateSnapshot();  // out of memory: this write fails, the old file stays
                }
            }
            queue.lock();
            // A snapshot handed over while this one was taken holds no more than this one.
            if (handed && handed->seq <= job->seq) {
                for (auto& w : handed->waiters) job->waiters.push_back(std::move(w));
                handed.reset();
            }
        } else {
            return;  // stopping, and every change is written (or held: stop_state_writer decides)
        }
        if (job->seq > taken) taken = job->seq;
        queue.unlock();
        if (state_write_test_pause) state_write_test_pause();
        const bool ok = write_state_snapshot(job->snap);
        job->snap = StateSnapshot();  // the copy of the letters goes before anyone is told
        for (auto& w : job->waiters) w->set_value(ok);
        if (write_listener) write_listener(ok);
        queue.lock();
        ++writes_done;
        last_ok = ok;
        if (job->seq > written) written = job->seq;
        queue_changed.notify_all();
    }
}

}  // namespace

void set_state_write_listener(void (*listener)(bool ok)) { write_listener = listener; }

void start_state_writer() {
    std::lock_guard<std::mutex> queue(queue_mutex);
    if (running) return;
    running = true;
    stopping = false;
    if (!held) taken = written = marked;  // changes marked while held wait for the release
    writes_done = 0;
    writer = std::thread(write_loop);
}

void stop_state_writer() {
    {
        std::lock_guard<std::mutex> queue(queue_mutex);
        if (!running) return;
        stopping = true;
    }
    queue_changed.notify_all();
    writer.join();
    // What reached the queue as the thread ended is written here, so nothing is lost. A snapshot
    // handed over then has its caller waiting with state_mutex held: it is written before the lock
    // is taken.
    std::unique_ptr<Handed> last;
    {
        std::lock_guard<std::mutex> queue(queue_mutex);
        running = false;
        last = std::move(handed);
    }
    if (last) {
        const bool ok = write_state_snapshot(last->snap);
        for (auto& w : last->waiters) w->set_value(ok);
        std::lock_guard<std::mutex> queue(queue_mutex);
        if (last->seq > taken) taken = last->seq;
    }
    std::lock_guard<std::recursive_mutex> state(state_mutex);
    bool pending;
    {
        std::lock_guard<std::mutex> queue(queue_mutex);
        // Still held: the letters never arrived, and a write now would store an empty list.
        if (held) return;
        pending = marked > taken;
        taken = written = marked;
    }
    const bool ok = !pending || save_state_now();
    std::lock_guard<std::mutex> queue(queue_mutex);
    if (pending) last_ok = ok;
    queue_changed.notify_all();
}

bool flush_state_writes() {
    std::unique_lock<std::mutex> queue(queue_mutex);
    if (!running || held) return last_ok;
    const uint64_t want = marked;
    queue_changed.wait(queue, [&] { return written >= want || !running; });
    return last_ok;
}

uint64_t state_writes_done() {
    std::lock_guard<std::mutex> queue(queue_mutex);
    return writes_done;
}

void hold_state_writes() {
    std::lock_guard<std::mutex> queue(queue_mutex);
    held = true;
}

bool state_writes_held() {
    std::lock_guard<std::mutex> queue(queue_mutex);
    return held;
}

void release_state_writes() {
    bool write_here;
    {
        std::lock_guard<std::mutex> queue(queue_mutex);
        if (!held) return;
        held = false;
        write_here = !running && marked > taken;
        if (write_here) taken = written = marked;
        queue_changed.notify_all();
    }
    if (write_here) {
        const bool ok = save_state_now();
        std::lock_guard<std::mutex> queue(queue_mutex);
        last_ok = ok;
    }
}

void save_state() {
    {
        std::lock_guard<std::mutex> queue(queue_mutex);
        if (running || held) {
            ++marked;
            queue_changed.notify_all();
            return;
        }
    }
    save_state_now();
}

bool save_state_checked() {
    std::lock_guard<std::recursive_mutex> state(state_mutex);
    {
        std::lock_guard<std::mutex> queue(queue_mutex);
        if (held) {
            ++marked;
            return true;
        }
        if (!running) return save_state_now();
    }
    // The caller's change is in this snapshot, so the outcome of its write is the caller's answer.
    auto snap = take_state_snapshot(static_cast<int64_t>(std::time(nullptr)));
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> outcome = answer->get_future();
    {
        std::lock_guard<std::mutex> queue(queue_mutex);
        const uint64_t seq = ++marked;
        if (!handed) handed = std::make_unique<Handed>();
        handed->snap = std::move(snap);
        handed->seq = seq;
        handed->waiters.push_back(answer);
        queue_changed.notify_all();
    }
    return outcome.get();
}
