#include "core/letter_list_writer.h"

#include "core/letter_json.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace {

// About this much text per run: large enough that handing a run over costs nothing beside it, and
// the block size the file writer passes on without copying.
constexpr size_t kRunBytes = 1 << 20;
// Each helper may be this many runs ahead of the one being written, which bounds the memory.
constexpr size_t kAheadPerHelper = 2;
constexpr unsigned kMostHelpers = 4;

struct Run {
    size_t first;
    size_t end;
};

// Consecutive runs of about kRunBytes of text each, judged by the bodies, which are most of it.
std::vector<Run> runs_of(const std::vector<Letter>& letters) {
    std::vector<Run> runs;
    size_t first = 0, bytes = 0;
    for (size_t i = 0; i < letters.size(); ++i) {
        bytes += letters[i].body.size() + 1024;  // the other fields, the keys and the indents
        if (bytes >= kRunBytes) {
            runs.push_back({first, i + 1});
            first = i + 1;
            bytes = 0;
        }
    }
    if (first < letters.size()) runs.push_back({first, letters.size()});
    return runs;
}

// The letters of one run as the array holds them, each after the separator from the one before.
void append_run(std::string& text, const std::vector<Letter>& letters, Run run, size_t indent) {
    for (size_t i = run.first; i < run.end; ++i) {
        if (i) text += ",\n";
        text.append(indent + 2, ' ');
        append_letter_json(text, letters[i], static_cast<unsigned>(indent + 2));
    }
}

// Helpers that turn the runs into text, the next free run each, and hand the texts over in order.
class RunPipeline {
public:
    RunPipeline(const std::vector<Letter>& letters, const std::vector<Run>& runs, size_t indent, unsigned helpers)
        : letters_(letters), runs_(runs), indent_(indent), texts_(runs.size()), done_(runs.size(), false),
          ahead_(helpers * kAheadPerHelper) {
        try {
            for (unsigned k = 0; k < helpers; ++k) threads_.emplace_back([this] { help(); });
        } catch (...) {
            // Fewer helpers than asked for (none at worst, which the caller sees) still do the work.
        }
    }
    ~RunPipeline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    RunPipeline(const RunPipeline&) = delete;
    RunPipeline& operator=(const RunPipeline&) = delete;

    size_t helpers() const { return threads_.size(); }

    // The text of run `i` once it is done; called for 0, 1, 2... in turn. Throws std::bad_alloc when
    // a helper ran out of memory.
    std::string take(size_t i) {
        std::unique_lock<std::mutex> lock(mutex_);
        writing_ = i;
        room_.notify_all();
        done_changed_.wait(lock, [&] { return done_[i] || failed_; });
        if (failed_) throw std::bad_alloc();
        return std::move(texts_[i]);
    }

private:
    void help() {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                room_.wait(lock, [&] {
                    return stopping_ || failed_ || next_ >= runs_.size() || next_ < writing_ + ahead_;
                });
                if (stopping_ || failed_ || next_ >= runs_.size()) return;
                i = next_++;
            }
            std::string text;
            bool ok = true;
            try {
                text.reserve(kRunBytes + kRunBytes / 4);
                append_run(text, letters_, runs_[i], indent_);
            } catch (...) {
                ok = false;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (ok) {
                texts_[i] = std::move(text);
                done_[i] = true;
            } else {
                failed_ = true;
                room_.notify_all();
            }
            done_changed_.notify_all();
        }
    }

    const std::vector<Letter>& letters_;
    const std::vector<Run>& runs_;
    const size_t indent_;
    std::mutex mutex_;
    std::condition_variable room_;          // a helper may start another run, or must stop
    std::condition_variable done_changed_;  // a run is done, or a helper failed
    std::vector<std::string> texts_;
    std::vector<bool> done_;
    const size_t ahead_;
    size_t next_ = 0;     // the next run no helper has taken
    size_t writing_ = 0;  // the run the writing thread waits for or writes
    bool failed_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

unsigned helper_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::min(kMostHelpers, cores > 1 ? cores - 1 : 0u);
}

}  // namespace

void write_letter_list(AtomicFileWriter& out, const std::vector<Letter>& letters, size_t indent) {
    if (letters.empty()) {
        out.write("[]", 2);
        return;
    }
    out.write("[\n", 2);
    const std::vector<Run> runs = runs_of(letters);
    // Long lists on helpers (when any can be started); a run or less on this thread.
    bool written = false;
    if (runs.size() > 1 && helper_count() > 0) {
        RunPipeline pipeline(letters, runs, indent, helper_count());
        if (pipeline.helpers() > 0) {
            for (size_t i = 0; i < runs.size() && out.ok(); ++i) out.write(pipeline.take(i));
            written = true;
        }
    }
    if (!written) {
        std::string text;
        for (const Run& run : runs) {
            text.clear();
            append_run(text, letters, run, indent);
            out.write(text);
        }
    }
    out.write("\n" + std::string(indent, ' ') + "]");
}
