// A large JSON array, such as an indexer's list of thousands of outputs, parsed on several threads:
// the text is cut at its top-level commas and each element is parsed on its own. The answer is
// exactly what json::parse(text, nullptr, false) gives, a discarded value for text that is not
// JSON included: anything the cut cannot read plainly is parsed whole.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

nlohmann::json parse_json_array_on_threads(std::string_view text, uint32_t threads);
