// Display texts of inscriptions: the cleaned name of an item, the name carried in an envelope's
// field-5 text, and the "amt" and "dec" members of a token JSON as text.
// Pure functions: no state, no lock, any thread; JSON errors are caught inside.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Leading blanks and tabs and trailing blanks, tabs and line feeds removed, bytes that do not form
// valid UTF-8 dropped, then cut to at most 48 bytes without splitting a character. The result is
// always valid UTF-8, so it may go into any JSON the program writes or signs.
std::string clean_display_name(const std::string& text);

// The name from an envelope's field-5 text: the cleaned "name" string of a JSON object (empty when
// the object has none); when the text is no such object, the cleaned text itself when it has at
// most 48 bytes and no NUL byte, else empty.
std::string token_display_name(const std::string& text);

// "amt" of a token object: a string unchanged, a non-negative integer in decimal, otherwise (and for
// a value that is no object or has no "amt") empty.
std::string read_amt_text(const nlohmann::json& value);
// "dec" of a token object: a string unchanged, any integer in decimal, otherwise empty.
std::string read_dec_text(const nlohmann::json& value);
