// Protection of the mail secrets written into the state file ("pass", "client_secret", "refresh"):
// a DPAPI blob of the current Windows user, no extra entropy, description "Pennart", written as
// Base64 (standard alphabet, padding, no line breaks). Plain text exists in memory only. No state;
// any thread (called under state_mutex while saving and loading).
#pragma once

#include <string>

// Protected text of `plain`; empty for an empty secret or when protection fails.
std::string protect_secret(const std::string& plain);

// The plain secret; empty for empty input, text that is not Base64, or a blob this user cannot open
// (another Windows user, a damaged or plain-text field).
std::string unprotect_secret(const std::string& protected_text);

// Base64 text of a stored secret to bytes (strict: no other alphabet, no stray text); empty when the
// text does not decode.
std::string secret_base64_decode(const std::string& text);

// Full path of the state file: the data root followed by "\pennart\state.json".
std::string state_file_path();
// The folder of the mail program's files: the data root followed by "\pennart".
std::string state_folder_path();
