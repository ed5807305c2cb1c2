// A fast writer of JSON text in the state file's form: exactly the bytes the JSON library's
// dump(2, ' ', false, replace) gives, without its per-byte loop for long strings (letter bodies run
// to 200,000 bytes each). No state; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Appends `value` as the library writes it when it stands `indent` spaces deep (the first line
// carries no indent of its own). Invalid UTF-8 in a string is written as U+FFFD, as the library does.
void append_json(std::string& out, const nlohmann::json& value, unsigned indent);

// Appends `value` through the library's own serializer, for values the fast path leaves to it.
void append_json_by_library(std::string& out, const nlohmann::json& value, unsigned indent);
