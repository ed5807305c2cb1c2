// save_state and load_state of a state with 2,000 and 20,000 opened letters (bodies 1-50 KB): the
// save next to writing the same bytes through the same atomic replace (flush and move included), the
// load next to the bare parse of the same file by the parser the reader uses, and the load's peak of
// live heap bytes next to the file's size, all measured in the same run; then the owners given to the letters of an old state
// file of two accounts with 10,000 letters each. Every figure is the best of several runs of its
// step, so one slow run on a busy machine does not decide it. QM_BENCH_LARGE_ONLY=1 skips the
// 2,000-letter run.
#include "bench_timing.h"
#include "heap_counter.h"
#include "core/account.h"
#include "core/letter_json.h"
#include "core/app_state.h"
#include "core/secrets.h"
#include "core/state_file.h"
#include "core/state_reader.h"
#include "core/state_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr int kRuns = 3;
constexpr int kSaveTurns = 5;  // the shared disk varies most, so the save gets more turns

// The fastest of kRuns runs of `body`, each after an untimed `prepare`.
double best_of(const std::function<void()>& prepare, const std::function<void()>& body) {
    double best = 0;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        const double t = seconds_of(body);
        if (i == 0 || t < best) best = t;
    }
    return best;
}
double best_of(const std::function<void()>& body) {
    return best_of([] {}, body);
}

void report(const char* name, size_t letters, double figure, double baseline) {
    std::printf("%-22s %6zu letters %8.3f s   baseline %8.3f s   ratio %.2f\n", name, letters, figure, baseline,
                figure / baseline);
}

// Letter text of mixed shape: lines, quotes, tabs and some two-byte characters, like real bodies.
std::string body_of(size_t size, std::mt19937& rng) {
    static const char* words[] = {"Hello", "letter", "caf\xC3\xA9", "\"quoted\"", "line\r\n", "<p>", "tab\t", "Gr\xC3\xBC\xC3\x9F" "e"};
    std::string out;
    out.reserve(size + 16);
    while (out.size() < size) {
        out += words[rng() % 8];
        out += ' ';
    }
    return out;
}

void fill_state(size_t count) {
    std::mt19937 rng(7);
    user = "bench@example.org";
    pass = "bench password";
    imap_host = "imap.example.org";
    live_letters.clear();
    live_letters.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Letter l;
        l.uid = std::to_string(i + 1);
        l.message_id = "<" + std::to_string(i) + "@example.org>";
        l.from = "Sender " + std::to_string(i % 97) + " <s" + std::to_string(i % 97) + "@example.org>";
        l.subject = "Subject number " + std::to_string(i);
        l.date = "Sun, 27 Dec 2026 10:00:00 +0000";
        l.owner = user;
        l.body = body_of(1024 + rng() % (49 * 1024), rng);
        live_letters.push_back(std::move(l));
    }
    accounts.clear();
    active_account = -1;
    sign_in_account();
}

// The save, and the same bytes through the same atomic replace (write, flush to disk, move over the
// old file) as its baseline, taken by turns, so a busy spell of the shared disk weighs on both.
void save_and_raw_replace(double& save, double& replace, size_t& bytes) {
    const std::string scratch = state_file_path() + ".raw";
    save_state();
    std::string text;
    read_whole_file(state_file_path(), text);
    bytes = text.size();
    for (int i = 0; i < kSaveTurns; ++i) {
        const double s = seconds_of([] { save_state(); });
        const double r = seconds_of([&] { replace_file_atomically(scratch, text); });
        save = i == 0 ? s : std::min(save, s);
        replace = i == 0 ? r : std::min(replace, r);
    }
    std::remove(scratch.c_str());
}

// The bare parse of the file by the parser the reader is built on: read, then every token handed to
// a handler that keeps nothing.
struct NullSax {
    using json = nlohmann::json;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool key(std::string&) { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

double bare_parse(const std::string& path) {
    return best_of([&] {
        std::string text;
        read_whole_file(path, text);
        NullSax sax;
        nlohmann::json::sax_parse(text, &sax);
    });
}

void clear_letters() {
    live_letters = std::vector<Letter>();
    accounts = std::vector<Account>();
    active_account = -1;
}

// Heap bytes the load needed at its peak beyond what was held before it.
size_t load_peak() {
    clear_letters();
    return peak_of([] { load_state(); });
}

void run(size_t count) {
    fill_state(count);

    // The accounts layout: the letters are in the file twice (root and active account).
    double save = 0, replace = 0;
    size_t bytes = 0;
    save_and_raw_replace(save, replace, bytes);
    const double parse = bare_parse(state_file_path());
    double load = best_of(clear_letters, [] { load_state(); });
    const size_t peak = load_peak();
    std::printf("accounts layout: %.1f MB, %zu letters loaded\n", bytes / 1e6, live_letters.size());
    // What the writer thread holds state_mutex for: the snapshot (settings serialised, the letters
    // copied once). A click on the UI thread waits at most this long.
    StateSnapshot snap;
    const double snapshot = best_of([&] { snap = StateSnapshot(); },
                                    [&] {
                                        std::lock_guard<std::recursive_mutex> lock(state_mutex);
                                        snap = take_state_snapshot(0);
                                    });
    const double write = best_of([&] { write_state_snapshot(snap); });
    const double text_only = best_of([&] {
        std::string buf;
        for (const auto& list : snap.lists)
            for (const Letter& l : list) {
                append_letter_json(buf, l, 6);
                if (buf.size() > (1u << 20)) buf.clear();
            }
    });
    std::printf("%-22s %6zu letters %8.3f s\n", "  letter text only", count, text_only);
    snap = StateSnapshot();
    report("save_state", count, save, replace);
    std::printf("%-22s %6zu letters %8.3f s\n", "  write of a snapshot", count, write);
    std::printf("%-22s %6zu letters %8.3f s   (state_mutex held by the writer thread)\n", "  snapshot", count, snapshot);
    report("load_state", count, load, parse);
    std::printf("%-22s %6zu letters %8.1f MB   file     %8.1f MB   ratio %.2f\n", "load_state peak heap", count,
                peak / 1e6, bytes / 1e6, static_cast<double>(peak) / static_cast<double>(bytes));
    clear_letters();
}

// Two accounts of an old file whose letters have no owner yet, the same message ids in both, against
// a plain pass that copies every letter once.
void run_owners(size_t per_account) {
    auto fill = [&] {
        accounts.assign(2, Account{});
        for (size_t a = 0; a < 2; ++a) {
            accounts[a].user = "user" + std::to_string(a) + "@example.org";
            accounts[a].seen_uid = per_account * 2;
            accounts[a].letters.resize(per_account);
            for (size_t i = 0; i < per_account; ++i) {
                Letter& l = accounts[a].letters[i];
                l.uid = std::to_string(i + 1 + a);
                l.message_id = "<" + std::to_string(i) + "@example.org>";
            }
        }
    };
    const double owners = best_of(fill, [] { fix_letter_owners(); });
    const double copy = best_of(fill, [] {
        for (Account& a : accounts) {
            std::vector<Letter> kept;
            kept.reserve(a.letters.size());
            for (Letter& l : a.letters) kept.push_back(std::move(l));
            a.letters = std::move(kept);
        }
    });
    report("letter owners", per_account * 2, owners, copy);
    accounts.clear();
}

}  // namespace

int main() {
    auto dir = std::filesystem::temp_directory_path() / "qm_state_bench";
    std::filesystem::create_directories(dir);
#ifdef _WIN32
    SetEnvironmentVariableA("LOCALAPPDATA", dir.string().c_str());
#else
    setenv("LOCALAPPDATA", dir.string().c_str(), 1);
#endif
    if (!std::getenv("QM_BENCH_LARGE_ONLY")) run(2000);
    run(20000);
    run_owners(10000);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
