// Reads of one member of a JSON object that the program's parsers share. A value that is not an
// object has no members (find gives end() on it), so every read below accepts any JSON value. No
// state; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The member's text, or null when `obj` has no member `key` or it is not a string. The pointer lives
// as long as `obj` is unchanged.
const std::string* find_string_member(const nlohmann::json& obj, const char* key);

// The member's text; "" when it is absent or not a string.
std::string string_member(const nlohmann::json& obj, const char* key);

// The member's text; "" when it is absent. A member that is not a string throws the JSON library's
// type error, for readers that reject the whole record then.
std::string strict_string_member(const nlohmann::json& obj, const char* key);

// Sets `out` from a string member: true with `out` unchanged when the member is absent, false with
// `out` unchanged when it is not a string.
bool read_optional_string_member(const nlohmann::json& obj, const char* key, std::string& out);
