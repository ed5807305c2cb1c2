#include "core/stored_letters.h"

#include "core/account.h"
#include "core/app_state.h"
#include "core/charset.h"
#include "core/search_list.h"
#include "core/state_damage.h"
#include "core/state_parse.h"
#include "core/state_reader.h"
#include "core/state_save_queue.h"
#include "core/state_writer.h"
#include "core/stored_letters_record.h"
#include "core/text_helpers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

// More threads than this only wait for one another on the heap.
constexpr unsigned kMostThreads = 4;

std::atomic<bool> pending{false};

// A run of elements of one list: bytes [begin, end) of the file.
struct Part {
    size_t span = 0;
    size_t first = 0, count = 0;  // its elements in the span
    uint64_t begin = 0, end = 0;
    std::vector<Letter> letters;
    ReadFaults faults;
    bool repaired = false, failed = false;
};

bool read_range(std::FILE* f, uint64_t begin, uint64_t end, std::string& text) {
#ifdef _WIN32
    if (_fseeki64(f, static_cast<long long>(begin), SEEK_SET) != 0) return false;
#else
    if (fseeko(f, static_cast<off_t>(begin), SEEK_SET) != 0) return false;
#endif
    text.resize(static_cast<size_t>(end - begin));
    return std::fread(text.data(), 1, text.size(), f) == text.size();
}

// Each element of a part read straight into its record; false when one is not in the writer's
// shape, the part then being left to the general parser.
bool read_records(const std::string& text, const LetterSpan& span, Part& part) {
    std::vector<char> scratch;
    std::vector<Letter> letters;
    letters.reserve(part.count);
    for (size_t i = part.first; i < part.first + part.count; ++i) {
        const std::string_view element(text.data() + (span.starts[i] - part.begin), span.ends[i] - span.starts[i]);
        Letter letter;
        if (!read_letter_record(element, letter, scratch)) return false;
        letters.push_back(std::move(letter));
    }
    part.letters = std::move(letters);
    return true;
}

// The elements of a part parsed as the root list of a document of their own, which gives them the
// reader's element-wise rules; text that is not UTF-8 is read once more with U+FFFD, as load_state
// reads a whole file. Parts in the writer's shape, nearly all, are read the short way.
void read_part(std::FILE* f, const LetterSpan& span, Part& part) {
    std::string text;
    if (!f || !read_range(f, part.begin, part.end, text)) {
        part.failed = true;
        return;
    }
    if (read_records(text, span, part)) return;
    const auto parse = [&part](const std::string& elements) {
        StateLetters lists;
        part.faults = ReadFaults();
        const bool ok = parse_state_document("{\"letters\":[" + elements + "]}", lists, &part.faults).is_object();
        part.letters = std::move(lists.letters);
        return ok;
    };
    if (parse(text)) return;
    if (!is_valid_utf8(text) && parse(to_utf8(from_utf8(text)))) {
        part.repaired = true;
        return;
    }
    part.failed = true;
}

std::vector<Part> cut_into_parts(const StoredLetterPlan& plan, uint64_t part_bytes) {
    std::vector<Part> parts;
    for (size_t s = 0; s < plan.spans.size(); ++s) {
        const LetterSpan& span = plan.spans[s];
        // The root list of a file with accounts repeats the active account's and is never kept: the
        // load replaces it with that account's list, and the next write with the letters in memory.
        if (span.root) continue;
        const size_t n = std::min(span.starts.size(), span.ends.size());
        for (size_t first = 0; first < n;) {
            size_t last = first;
            while (last + 1 < n && span.ends[last] - span.starts[first] < part_bytes) ++last;
            Part p;
            p.span = s;
            p.first = first;
            p.count = last + 1 - first;
            p.begin = span.starts[first];
            p.end = span.ends[last];
            parts.push_back(std::move(p));
            first = last + 1;
        }
    }
    return parts;
}

}  // namespace

StoredLetters read_stored_letters(const StoredLetterPlan& plan, uint64_t part_bytes) {
    StoredLetters out;
    out.damage_noted = plan.damage_noted;
    std::vector<Part> parts;
    try {
        parts = cut_into_parts(plan, part_bytes);
        std::atomic<size_t> next{0};
        const auto work = [&] {
            std::FILE* f = std::fopen(plan.path.c_str(), "rb");
            for (size_t i; (i = next.fetch_add(1)) < parts.size();) read_part(f, plan.spans[parts[i].span], parts[i]);
            if (f) std::fclose(f);
        };
        const unsigned cores = std::max(1u, std::min(kMostThreads, std::thread::hardware_concurrency()));
        const size_t helpers = std::min<size_t>(cores, parts.size()) - (parts.empty() ? 0 : 1);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < helpers; ++i) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer threads: the parts are shared among those that run
            }
        }
        work();
        for (std::thread& t : threads) t.join();
    } catch (...) {
        out.failed = true;  // out of memory part-way
        return out;
    }
    // Each list in file order, each made once at its full size.
    std::map<int, size_t> sizes;
    for (const Part& p : parts) {
        auto account = plan.account_of_element.find(plan.spans[p.span].element);
        if (account != plan.account_of_element.end()) sizes[account->second] += p.letters.size();
    }
    for (const auto& [account, size] : sizes) out.by_account[account].reserve(size);
    for (Part& p : parts) {
        out.repaired = out.repaired || p.repaired;
        out.failed = out.failed || p.failed;
        if (p.faults.count > 0) {
            if (out.faults.count == 0) out.faults.first = p.faults.first;
            out.faults.count += p.faults.count;
        }
        const LetterSpan& span = plan.spans[p.span];
        auto account = plan.account_of_element.find(span.element);
        if (account == plan.account_of_element.end()) continue;
        std::vector<Letter>& into = out.by_account[account->second];
        std::move(p.letters.begin(), p.letters.end(), std::back_inserter(into));
        p.letters = std::vector<Letter>();
    }
    return out;
}

void take_stored_letters(StoredLetters got) {
    const bool damaged = got.failed || got.repaired || got.faults.count > 0;
    bool changed = false;
    try {
        // Letters that arrived meanwhile (a sent copy) stay, after the stored ones.
        std::vector<Letter>& target = search_list_shown ? parked_letters : live_letters;
        std::vector<Letter> meanwhile = std::move(target);
        target = std::vector<Letter>();
        const bool active_valid = active_account >= 0 && static_cast<size_t>(active_account) < accounts.size();
        // The active record holds at most a copy of the list in memory, which `meanwhile` has.
        if (active_valid) accounts[active_account].letters = std::vector<Letter>();
        // An account switched to meanwhile gave its record the letters of that time.
        for (auto& [index, list] : got.by_account) {
            if (index < 0 || static_cast<size_t>(index) >= accounts.size()) continue;
            std::vector<Letter>& letters = accounts[index].letters;
            std::move(letters.begin(), letters.end(), std::back_inserter(list));
            letters = std::move(list);
        }
        if (active_valid) {
            std::vector<Letter>& mine = accounts[active_account].letters;
            const auto held = [](const std::vector<Letter>& v) {
                return std::count_if(v.begin(), v.end(), [](const Letter& l) { return l.held; });
            };
            const auto held_before = held(mine);
            changed = fix_letter_owners();
            release_letters_before_wall(mine);
            changed = changed || held(mine) != held_before;
            std::move(meanwhile.begin(), meanwhile.end(), std::back_inserter(mine));
            target = std::move(mine);
            mine = std::vector<Letter>();
        } else {
            changed = fix_letter_owners();
            target = std::move(meanwhile);
        }
    } catch (...) {
        // Out of memory while moving: whatever is in place stays; the file is kept aside below.
        note_state_damage();
    }
    if (damaged && !got.damage_noted) note_state_damage();
    if (changed || damaged) save_state();
    pending = false;
    release_state_writes();
}

bool stored_letters_pending() { return pending; }

void mark_stored_letters_pending() { pending = true; }
