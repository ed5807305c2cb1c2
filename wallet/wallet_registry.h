// The wallet registry shared with the companion program Vorn ("wallets.json" under the data root,
// serialised between processes by a one-byte exclusive lock at offset 0 of "wallets.lock"), the app
// identity, the per-instance binding files under "/binds", and the one-time move of a legacy
// single-wallet file into the registry. `init_wallet_registry` runs once at start-up, before
// anything else touches the wallet.
// Locks: `registry_mutex` (recursive, with the file lock taken by the outermost level) guards the
// registry; every read-change-write happens inside one lock. Lock order: state_mutex, wallet_mutex,
// then the registry lock; nothing here takes wallet_mutex while it holds the registry lock.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Set once by init_wallet_registry; binding operations act only when it is true.
inline bool app_mode = false;
// Display name written into binding files and connect requests (ANSI code page).
inline std::string app_name;
// Tells one installed copy from another: the folder of the program (ANSI code page).
inline std::string app_instance;

inline std::recursive_mutex registry_mutex;
inline int registry_lock_depth = 0;            // guarded by registry_mutex
inline void* registry_lock_file = nullptr;     // platform handle of "wallets.lock"; null when none
// Set by the outermost lock when the companion held the byte for all of registry_lock_wait; the
// registry is then read as it stands but not changed. Guarded by registry_mutex.
inline bool registry_lock_timed_out = false;
// How long a lock waits for another program's byte: callers hold wallet_mutex, often on the UI
// thread, so the wait is bounded.
inline std::chrono::milliseconds registry_lock_wait{5000};

// Takes registry_mutex; the outermost call of a thread also opens (creating it when missing)
// "wallets.lock" under the data root and waits, at most registry_lock_wait, for the exclusive lock
// of its first byte. When the file cannot be opened or locked the work goes on under the mutex
// alone; when the wait ran out, registry_lock_timed_out is set and no change is saved.
void lock_wallet_registry();
// Undoes one lock_wallet_registry; the outermost unlock releases the byte and closes the file.
void unlock_wallet_registry();

// Scoped registry lock.
struct WalletRegistryLock {
    WalletRegistryLock() { lock_wallet_registry(); }
    ~WalletRegistryLock() { unlock_wallet_registry(); }
    WalletRegistryLock(const WalletRegistryLock&) = delete;
    WalletRegistryLock& operator=(const WalletRegistryLock&) = delete;
};

// File-name key of an instance text: ASCII letters and digits lower-cased, every other byte "_",
// the last 96 characters kept, "default" for an empty result.
std::string sanitize_instance(const std::string& text);
// "w" and the milliseconds since 1970-01-01 UTC.
std::string new_time_id();

// Data root + "/wallets.json".
std::string wallet_registry_path();
// The registry for reading: an object whose "wallets" is an array. A missing, unreadable or
// malformed file reads as {"wallets": []}. Caller holds the registry lock.
nlohmann::json load_wallet_registry();
// The registry for a change that will be saved. False with a sentence when the lock's wait ran out
// ("The wallet list (wallets.json) is in use by Vorn, so it was left as it is. Try again in a
// moment."), or a file exists but cannot be read, does not parse, is not an object or holds a
// "wallets" that is not an array: such a file must never be written back as an empty registry. A
// missing file gives {"wallets": []}.
// Caller holds the registry lock.
bool load_wallet_registry_for_change(nlohmann::json& registry, std::string& error);
// Writes the object (two-space indent and one "\n") through "wallets.json.tmp" and a replace with
// write-through. False leaves the old file in place. Caller holds the registry lock.
bool save_wallet_registry(const nlohmann::json& registry);

// Data root + "/binds/" + sanitize_instance(app_instance) + ".json"; creates the folder.
std::string bind_file_path();

// Moves "/tarrowick_vorn.json" into a new registry wallet "Wallet 1" (made active) when the
// registry lists no wallet. Empty text when done or nothing to do; otherwise a sentence, and then
// neither the registry nor the legacy file has changed. Takes the registry lock.
std::string migrate_legacy_wallet();

// Start-up: sets app_mode, app_name ("App" when empty) and app_instance ("." when empty), migrates
// a legacy wallet, reads this instance's binding, and binds by itself when the registry holds
// exactly one wallet with a usable id. Returns the migration's sentence (empty when fine); start-up
// goes on either way. Takes wallet_mutex, then the registry lock.
std::string init_wallet_registry(const std::string& instance, const std::string& app);

// True when the id may name a folder: non-empty, only ASCII letters, digits, "-" and "_".
bool is_safe_wallet_id(const std::string& id);
// Data root + "/wallets/" + id + "/wallet.json"; empty for an empty id or one that is not safe
// (ids come from shared files and from the companion's reply).
std::string wallet_file_path(const std::string& id);

// The (id, name) pairs of the registry in file order; entries that are not objects or have no id
// are skipped, an empty name becomes the id. Takes the registry lock.
std::vector<std::pair<std::string, std::string>> list_wallets();
// The name of the first wallet with that id, or the id itself. Takes the registry lock.
std::string wallet_display_name(const std::string& id);
// Sets "name" to the session's paymail alias on every entry with that id and saves the registry.
// Nothing for an empty id or alias. Empty text on success, else a sentence (the registry is left as
// it was). Caller holds wallet_mutex; takes the registry lock.
std::string rename_wallet_to_paymail(const std::string& id);

// The wallet id of this instance's binding file, read afresh (empty when missing or malformed);
// before init_wallet_registry, the session's bound_wallet_id. Takes no lock.
std::string read_bound_wallet_id();
// Binds this instance to a wallet: sets bound_wallet_id under wallet_mutex and writes the binding
// file (silently not written when it cannot be opened). Nothing before init_wallet_registry or
// for an empty id.
void bind_wallet(const std::string& id);

// Platform half of the file lock: opens or creates the lock file, waits at most `wait` for its
// first byte, and returns the handle (null when it could not be opened or locked, `timed_out` set
// when another holder kept the byte for the whole wait); the release unlocks and closes.
void* acquire_registry_file_lock(const std::string& path, std::chrono::milliseconds wait, bool& timed_out);
void release_registry_file_lock(void* handle);
