// The local paymail registry "/tarrowick_paymail.json" under the data root, shared with the companion
// program: the paymail names held by identities on this computer (owner key, payment address,
// ordinals address, avatar), the avatar of each identity, the name claimed last ("self") and the
// user's role at the house service ("host_role").
// Every operation takes paymail_registry_mutex itself and, like the wallet registry, the one-byte
// lock at offset 0 of "/tarrowick_paymail.lock" that the companion takes around its own rewrites
// (waiting at most registry_lock_wait; when that runs out nothing is written), reloads the file,
// works on the copy and writes it back only when its text changed, through a flushed temporary file
// and an atomic replace. A file
// that exists but cannot be read, does not parse or is not a JSON object reads as an empty registry
// and is never written over. Lock order: wallet_mutex (when held) before paymail_registry_mutex; no
// operation takes another lock while it holds the registry mutex, and none calls another operation.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Guards every read-change-write of the registry file and the globals below. Innermost lock.
inline std::mutex paymail_registry_mutex;
// The working copy of the file, reloaded by every operation. Guarded by paymail_registry_mutex.
inline nlohmann::json paymail_registry_doc = nlohmann::json::object();
// Set once the legacy registry was copied into place; a main file removed later is not refilled from
// it. Guarded by paymail_registry_mutex (tests reset it).
inline bool paymail_legacy_migrated = false;
// The legacy registry's folder: paymail_legacy_base (paymail/paymail_test_hooks.h), empty in the
// program, which uses its own folder.

// Pure helpers, any thread.
// The paymail-name steps without the character filter: leading "@", "$" and spaces, then trailing
// spaces, CR and LF removed; cut at the first "@"; ASCII lower-cased.
std::string normalize_alias(const std::string& text);
// The paymail-name rules: leading "@", "$" and spaces, then trailing spaces, CR and LF removed; cut at
// the first "@"; ASCII lower-cased; only a-z, 0-9, "-", "." and "_" kept. May be empty.
std::string normalize_paymail_name(const std::string& text);
// 26 to 35 characters, first "1", no "_" (no checksum test).
bool is_legacy_address(const std::string& text);
// Names one identity may hold: "architect" -1 (no limit), "dev" 20, anything else 10. Case-blind.
int32_t role_quota(const std::string& role);
// The file text of a registry: indent 2, members in key order, CR LF line ends, no final line end.
// False when a string is not valid UTF-8.
bool format_paymail_registry(const nlohmann::json& doc, std::string& text);

// How the last load found the file.
enum class RegistryFile { missing, read, damaged };

// The registry's path under the data root, its lock file's, and the legacy one beside the program.
std::string paymail_registry_path();
std::string paymail_registry_lock_path();
std::string legacy_paymail_registry_path();
// The folder of the running program (platform file); empty when it cannot be found.
std::string paymail_program_folder();

// Fill paymail_registry_doc from the file (a missing main file is taken from the legacy file once)
// and write it back. Called only with the mutex held. The save is true when the file holds the
// document afterwards (also when nothing had to be written); false for a damaged file, which is left
// as it is, and for a failed write.
RegistryFile load_paymail_registry();
bool save_paymail_registry();

// The user's registry name for an identity key: "self" when it belongs to the key, else the smallest
// name of the key; empty when none or for an empty key.
std::string name_for_pubkey(const std::string& pubkey);
// Every name of an identity key, normalised, sorted, duplicates kept.
void names_for_pubkey(const std::string& pubkey, std::vector<std::string>& names);
// Records the name as held by the identity and makes it "self". Empty on success; else
// "need a paymail name (letters, numbers, _ - .)", "no Vorn identity pubkey",
// "<name>@<house> is already taken", "paymail quota reached (<n> free labels per identity)",
// "could not read paymail registry" (damaged file, left as it is) or "could not write paymail registry".
// A re-claim by the same key keeps the name's ordinals address.
std::string claim_paymail_name(const std::string& name, const std::string& pubkey, const std::string& address);
// Stores "dev", "agent", "operator" or "architect"; any other text (case-blind) removes the role.
void set_host_role(const std::string& role);
// The stored role; empty for the default role.
std::string host_role();
// The "address" of a name; empty when unknown.
std::string address_for_name(const std::string& name);
// The "ordAddress" of a name, else its older "ord", when it looks like a 1-address; else empty.
std::string ord_address_for_name(const std::string& name);
// Stores a name's ordinals address (an address failing is_legacy_address changes nothing).
void set_ord_address(const std::string& name, const std::string& address);
// Stores the ordinals address on every name of the loaded wallet's identity. Takes wallet_mutex
// (recursive; callers usually hold it) before the registry mutex.
void set_ord_address_all(const std::string& address);
// Sets (empty: clears) the avatar of the loaded wallet's identity and of its names. Empty on success;
// "no identity pubkey", "could not read paymail registry" or "could not write paymail registry".
// Takes wallet_mutex (recursive) before the registry mutex.
std::string set_avatar(const std::string& avatar);
