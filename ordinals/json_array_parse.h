// A large JSON array, such as an indexer's list of thousands of outputs, parsed on several threads:
// the text is cut at its top-level commas and each element is parsed and read on its own, so no
// whole document is built. The elements are exactly those of one whole parse
// (json::parse(text, nullptr, false)); anything the cut cannot read plainly is left to that parse.
#pragma once

#include "ordinals/parallel_for.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

// Below this a parse is quick enough that threads only add their start-up.
inline constexpr size_t kJsonSplitFrom = 64 * 1024;

// One element of a top-level array: its bytes [begin, end) in the text, blanks included.
struct JsonPiece {
    size_t begin, end;
};

// The elements of a top-level array; false when the text is no array this scan can cut (not starting
// with '[', not closed, or followed by more than blanks). Strings are stepped over with their
// escapes, so only brackets and commas outside them count. An element is not checked here.
bool cut_json_array(std::string_view text, std::vector<JsonPiece>& pieces);

// Each element of the array in `text` parsed, and read(std::move(element)) called for it, on up to
// `threads` threads; the answers in the array's order. Nothing when the text is under
// kJsonSplitFrom bytes, is no array the cut can read, or an element does not parse (so the text is
// no JSON array): the caller parses the whole text instead. `read` must not throw.
template <class Read>
auto read_json_array_on_threads(std::string_view text, uint32_t threads, Read read)
    -> std::optional<std::vector<std::invoke_result_t<Read, nlohmann::json&&>>> {
    using Answer = std::invoke_result_t<Read, nlohmann::json&&>;
    constexpr size_t kElementsPerTask = 64;
    std::vector<JsonPiece> pieces;
    if (threads <= 1 || text.size() < kJsonSplitFrom || !cut_json_array(text, pieces)) return std::nullopt;
    std::vector<Answer> answers(pieces.size());
    std::atomic<bool> refused{false};
    parallel_for((pieces.size() + kElementsPerTask - 1) / kElementsPerTask, threads, [&](uint64_t task) {
        const size_t last = std::min(pieces.size(), static_cast<size_t>(task + 1) * kElementsPerTask);
        try {
            for (size_t k = static_cast<size_t>(task) * kElementsPerTask; k < last && !refused.load(std::memory_order_relaxed); ++k) {
                nlohmann::json element = nlohmann::json::parse(text.begin() + pieces[k].begin, text.begin() + pieces[k].end, nullptr, false);
                if (element.is_discarded()) refused = true;
                else answers[k] = read(std::move(element));
            }
        } catch (const std::exception&) {
            refused = true;
        }
    });
    if (refused) return std::nullopt;
    return answers;
}
