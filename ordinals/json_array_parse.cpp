#include "ordinals/json_array_parse.h"

#include "ordinals/chain_caches.h"

#include <algorithm>
#include <atomic>
#include <vector>

using nlohmann::json;

namespace {

// Below this a parse is quick enough that threads only add their start-up.
constexpr size_t kSplitFrom = 64 * 1024;
// Elements per task, so a task is worth taking from the shared counter.
constexpr size_t kElementsPerTask = 64;

bool json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Piece {
    size_t begin, end;
};

// The elements of a top-level array, each from its first byte to the byte before its comma or the
// closing bracket; false when the text is no array this scan can cut (not starting with '[', not
// closed, or followed by more than blanks). Strings are stepped over with their escapes, so only
// brackets and commas outside them count. An element is not checked here: its own parse does that.
bool cut_array(std::string_view text, std::vector<Piece>& pieces) {
    size_t i = 0;
    while (i < text.size() && json_blank(text[i])) ++i;
    if (i == text.size() || text[i] != '[') return false;
    size_t start = ++i, depth = 0;
    bool in_string = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0) {
            pieces.push_back({start, i});
            start = i + 1;
        }
    }
    if (i >= text.size() || text[i] != ']') return false;
    for (size_t k = i + 1; k < text.size(); ++k)
        if (!json_blank(text[k])) return false;
    bool blank_tail = true;
    for (size_t k = start; k < i && blank_tail; ++k) blank_tail = json_blank(text[k]);
    // "[]" and "[ ]" hold no element; "[1,]" has an empty last one, which its parse refuses
    if (!(blank_tail && pieces.empty())) pieces.push_back({start, i});
    return true;
}

}  // namespace

json parse_json_array_on_threads(std::string_view text, uint32_t threads) {
    std::vector<Piece> pieces;
    if (threads <= 1 || text.size() < kSplitFrom || !cut_array(text, pieces))
        return json::parse(text.begin(), text.end(), nullptr, false);
    std::vector<json> elements(pieces.size());
    std::atomic<bool> refused{false};
    const uint64_t tasks = (pieces.size() + kElementsPerTask - 1) / kElementsPerTask;
    try {
        parallel_for(tasks, threads, [&](uint64_t task) {
            const size_t last = std::min(pieces.size(), static_cast<size_t>(task + 1) * kElementsPerTask);
            try {
                for (size_t k = static_cast<size_t>(task) * kElementsPerTask; k < last && !refused.load(std::memory_order_relaxed); ++k) {
                    elements[k] = json::parse(text.begin() + pieces[k].begin, text.begin() + pieces[k].end, nullptr, false);
                    if (elements[k].is_discarded()) refused = true;
                }
            } catch (const std::exception&) {
                refused = true;
            }
        });
    } catch (const std::exception&) {
        refused = true;
    }
    // a piece its parse refused means the text is no array of JSON values: the whole parse says how
    if (refused) return json::parse(text.begin(), text.end(), nullptr, false);
    json list = json::array();
    list.get_ref<json::array_t&>() = std::move(elements);
    return list;
}
