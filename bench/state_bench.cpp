// save_state and load_state of a state with 2,000 and 20,000 letters (bodies 1-50 KB), each next to
// what the JSON library alone costs for the same document (dump, parse) and the raw write and read
// of the same bytes, measured in the same run; then the owners given to the letters of an old state
// file of two accounts with 10,000 letters each. Every figure is the best of several runs of its
// step, so one slow run on a busy machine does not decide it. QM_BENCH_LARGE_ONLY=1 skips the
// 2,000-letter run.
#include "core/account.h"
#include "core/app_state.h"
#include "core/secrets.h"
#include "core/state_file.h"
#include "core/state_reader.h"
#include "core/state_writer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr int kRuns = 3;

double seconds(const std::function<void()>& body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The fastest of kRuns runs of `body`, each after an untimed `prepare`.
double best_of(const std::function<void()>& prepare, const std::function<void()>& body) {
    double best = 0;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        const double t = seconds(body);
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

double raw_write(const std::string& path, const std::string& text) {
    return best_of([&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    });
}

double raw_read(const std::string& path) {
    std::string back;
    return best_of([&] { back.clear(); }, [&] { read_whole_file(path, back); });
}

// Library-only costs of one document: dump, parse, and the raw write and read of its bytes.
struct Baseline {
    double dump = 0, parse = 0, write = 0, read = 0;
    size_t bytes = 0;
};

Baseline baseline_of(nlohmann::json doc, const std::string& scratch) {
    Baseline b;
    std::string text;
    b.dump = best_of([&] { text.clear(); }, [&] { text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); });
    doc = nullptr;
    b.bytes = text.size();
    b.write = raw_write(scratch, text);
    b.read = raw_read(scratch);
    b.parse = best_of([&] { doc = nullptr; }, [&] { doc = nlohmann::json::parse(text); });
    std::remove(scratch.c_str());
    return b;
}

void run(size_t count) {
    fill_state(count);
    const std::string scratch = state_file_path() + ".raw";

    // The accounts layout: the letters are in the file twice (root and active account), and loading
    // it rewrites the file at once, so its load holds a whole save as well.
    double save = best_of([] { save_state(); });
    Baseline b = baseline_of(state_to_json(0), scratch);
    double load = best_of(
        [] {
            live_letters.clear();
            accounts.clear();
            active_account = -1;
        },
        [] { load_state(); });
    std::printf("accounts layout: %.1f MB, %zu letters loaded\n", b.bytes / 1e6, live_letters.size());
    report("save_state", count, save, b.dump + b.write);
    report("load_state", count, load, b.parse + b.read + b.dump + b.write);
    std::printf("%-22s dump %.3f s, write %.3f s, parse %.3f s, read %.3f s\n", "  library and raw I/O", b.dump,
                b.write, b.parse, b.read);

    // The single-mailbox layout loads without the rewrite: reading and building records alone.
    accounts.clear();
    active_account = -1;
    save_state();
    Baseline single = baseline_of(state_to_json(0), scratch);
    double load_single = best_of([] { live_letters.clear(); }, [] { load_state(); });
    std::printf("single mailbox: %.1f MB, %zu letters loaded\n", single.bytes / 1e6, live_letters.size());
    report("load_state", count, load_single, single.parse + single.read);
    live_letters.clear();
    accounts.clear();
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
