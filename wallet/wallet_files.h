// The wallet file of the bound wallet and its protection envelopes. At rest the file is the
// "TW-REST1" envelope: the inner wallet JSON protected with the current Windows user's DPAPI and
// written as hex. Passphrase-locked files ("TW-LOCK1", or a ".seal" file beside the wallet file) are
// recognised and refused; this program never opens or writes them.
// All operations report by bool and take no lock: the wallet file is read and written with
// `wallet_mutex` held by the caller. Every copy of secret material made here (decrypted text, blob
// bytes, file text once parsed) is wiped once used.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <nlohmann/json.hpp>

#include <string>

// `wallet_file_path` of the bound wallet (empty when its id may not name a folder); the legacy
// single-wallet file ("/tarrowick_vorn.json" under the data root) when no wallet is bound.
// Caller holds `wallet_mutex`.
std::string current_wallet_file();

// The whole file, byte for byte. False, text untouched, when it cannot be opened or read.
bool read_file_text(const std::string& path, std::string& text);
// Replaces the file through the path with ".twnew" appended, flushed and moved over it; false when
// the temporary file cannot be written or the target cannot be replaced (for example read-only).
// Every file the program writes goes through here: a write cut short (full disk, crash) leaves the
// old file whole, never a half-written one that the next reader refuses or reads as empty.
bool atomic_write_file(const std::string& path, const std::string& text);
// The same replace as atomic_write_file; true when the whole text is in place.
bool write_file_text(const std::string& path, const std::string& text);
// Moves a file that could not be read as what it should hold to path + ".bad-" + the UTC time
// ("YYYYMMDDTHHMMSSZ", "-1".."-99" added when taken), so a rebuilt file never replaces the only copy
// of it. True when the file was moved or is not there; false when it stays (the caller then must
// not write over it).
bool keep_damaged_file(const std::string& path);

// DPAPI of the current user (description "TW-REST1", no entropy, no prompt). Both give false on
// failure; the native build has no DPAPI and always gives false. `plain` is emptied first.
bool dpapi_protect(const std::string& plain, Bytes& blob);
bool dpapi_unprotect(const Bytes& blob, std::string& plain);

// True with the inner text when the JSON is an object whose "lock" is "TW-REST1" and whose "ct"
// opens with DPAPI to a non-empty text. `plain` is emptied first.
bool open_rest_envelope(const nlohmann::json& envelope, std::string& plain);
// Wraps the text as a TW-REST1 envelope and replaces the file with it (two-space indent). False for
// an empty text or one over 2,147,483,647 bytes, when DPAPI fails or the replace fails; the file is
// then left as it was.
bool save_rest_envelope(const std::string& path, const std::string& plain);
// Replaces a TW-REST1 envelope by its parsed inner JSON. Anything else is left unchanged and gives
// true. False when the envelope does not open, its inner text is not JSON, or not an object.
bool unwrap_rest_in_place(nlohmann::json& doc);
// Reads a wallet file of any kind this program can open: a plain wallet object or a TW-REST1
// envelope (unwrapped). False for a missing file, broken JSON, a non-object, a TW-LOCK1 file or an
// envelope that does not open.
bool open_wallet_json(const std::string& path, nlohmann::json& out);
// True when the current wallet file is passphrase-locked: a ".seal" file beside it, or a readable
// JSON object whose "lock" is "TW-LOCK1".
bool wallet_is_locked();

// Overwrites the bytes with OPENSSL_cleanse and empties the string.
void wipe_string(std::string& text);
// Wipes every string inside a JSON value (object keys are not secret and stay), then makes it null.
void wipe_json(nlohmann::json& doc);
// True when the JSON is an object whose "lock" is exactly the given marker.
bool has_lock_marker(const nlohmann::json& doc, const char* marker);
