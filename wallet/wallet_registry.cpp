/*
 * Keeps the wallet list in wallets.json and, per app instance, a binding file naming the wallet
 * that instance uses. At start init_wallet_registry moves an old single wallet file into the list,
 * then takes the bound id from the binding file or, failing that, binds the only listed wallet. A
 * change loads through load_wallet_registry_for_change, edits and saves under one
 * WalletRegistryLock, while plain readers use the tolerant load_wallet_registry. Code that needs
 * both locks takes wallet_mutex before the registry lock.
 */
#include "wallet/wallet_registry.h"

#include "core/data_root.h"
#include "core/json_members.h"
#include "wallet/file_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <chrono>

namespace {

const char* const unreadable_registry = "The wallet list (wallets.json) could not be read, so it was left as it is.";
const char* const damaged_registry = "The wallet list (wallets.json) is damaged, so it was left as it is.";
const char* const unsaved_registry = "The wallet list (wallets.json) could not be saved.";
const char* const busy_registry =
    "The wallet list (wallets.json) is in use by Vorn, so it was left as it is. Try again in a moment.";
const char* const unmoved_legacy = "The old wallet file could not be moved into the wallet list, so it was left where it is.";

std::string legacy_wallet_path() { return data_root() + "/tarrowick_vorn.json"; }

void write_binding(const std::string& id) {
    nlohmann::json binding = {
        {"app", ansi_to_utf8(app_name)}, {"instance", ansi_to_utf8(app_instance)}, {"wallet_id", id}};
    try {
        atomic_write_file(bind_file_path(), binding.dump(2));
    } catch (const nlohmann::json::exception&) {
        // a text that is not UTF-8 cannot go into the file; the binding is simply not written
    }
}

// Gives an empty id when the file is missing, is not a JSON object or has no usable member;
// callers take that as not bound.
std::string wallet_id_in_binding() {
    std::string text;
    if (!read_file_text(bind_file_path(), text)) return {};
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    return doc.is_object() ? string_member(doc, "wallet_id") : std::string();
}

}  // namespace

// Every call takes the mutex, but only the outermost one (depth 0 to 1) takes the lock file, so
// nested calls share it. A wait that runs out still returns with the mutex held and the timeout
// flag set; load_wallet_registry_for_change then refuses the change. Each call needs a matching
// unlock.
void lock_wallet_registry() {
    registry_mutex.lock();
    if (registry_lock_depth++ == 0) {
        const std::string root = data_root();
        registry_lock_timed_out = false;
        registry_lock_file =
            acquire_registry_file_lock(root + "/wallets.lock", registry_lock_wait, registry_lock_timed_out);
    }
}

void unlock_wallet_registry() {
    // Depth, handle and flag are touched only while the mutex is held, so the mutex has to be
    // released last.
    if (--registry_lock_depth == 0) {
        release_registry_file_lock(registry_lock_file);
        registry_lock_file = nullptr;
        registry_lock_timed_out = false;
    }
    registry_mutex.unlock();
}

// Turns an instance text into a file name: letters are lowered, digits stay, and every other byte
// becomes an underscore, so "C:\Mail" gives "c__mail".
std::string sanitize_instance(const std::string& text) {
    std::string key;
    key.reserve(text.size());
    for (unsigned char c : text) {
        if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += static_cast<char>(c);
        else key += '_';
    }
    // Keeps the end of a long key: one of 100 characters loses its first 4, so instances that
    // share a long beginning still differ.
    if (key.size() > 96) key.erase(0, key.size() - 96);
    return key.empty() ? "default" : key;
}

// The result is w followed by the milliseconds since the epoch, which is_safe_wallet_id accepts as
// a folder name.
std::string new_time_id() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    std::string id = std::to_string(ms.count());
    id.insert(id.begin(), 'w');
    return id;
}

std::string wallet_registry_path() { return data_root() + "/wallets.json"; }

// For reading only: a missing, unreadable or damaged file looks like an empty list here, and
// saving that result would erase the real entries.
nlohmann::json load_wallet_registry() {
    nlohmann::json registry = nlohmann::json::object();
    std::string text;
    if (read_file_text(wallet_registry_path(), text)) {
        nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_object()) registry = std::move(parsed);
    }
    auto wallets = registry.find("wallets");
    if (wallets == registry.end() || !wallets->is_array()) registry["wallets"] = nlohmann::json::array();
    return registry;
}

bool load_wallet_registry_for_change(nlohmann::json& registry, std::string& error) {
    error.clear();
    const std::string path = wallet_registry_path();
    registry = nlohmann::json::object();
    // Without the file lock another process may be changing the list, so nothing is read and the
    // caller gets the busy text.
    if (registry_lock_timed_out) {
        error = busy_registry;
        return false;
    }
    if (path_exists(path)) {
        std::string text;
        if (!read_file_text(path, text)) {
            error = unreadable_registry;
            return false;
        }
        registry = nlohmann::json::parse(text, nullptr, false);
        auto wallets = registry.is_object() ? registry.find("wallets") : registry.end();
        // A missing list is fine and gets added below, but one of another type means damage;
        // replacing it would lose whatever it holds.
        if (!registry.is_object() || (wallets != registry.end() && !wallets->is_array())) {
            error = damaged_registry;
            return false;
        }
    }
    if (!registry.contains("wallets")) registry["wallets"] = nlohmann::json::array();
    return true;
}

bool save_wallet_registry(const nlohmann::json& registry) {
    const std::string path = wallet_registry_path();
    std::string text;
    // dump throws on text that is not UTF-8; this happens before any file is touched, so the old
    // list stays.
    try {
        text = registry.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return write_and_replace(path + ".tmp", path, text);
}

std::string bind_file_path() {
    const std::string folder = data_root() + "/binds";
    // Asking for the path also creates the folder, so write_binding can write straight away.
    make_folders(folder);
    return folder + "/" + sanitize_instance(app_instance) + ".json";
}

std::string migrate_legacy_wallet() {
    WalletRegistryLock lock;
    const std::string legacy = legacy_wallet_path();
    if (!path_exists(legacy)) return {};
    nlohmann::json registry;
    std::string error;
    // The list is checked before the wallet file moves, so a busy or damaged registry leaves the
    // old wallet where it was.
    if (!load_wallet_registry_for_change(registry, error)) return error;
    if (!registry["wallets"].empty()) return {};

    const std::string id = new_time_id();
    const std::string folder = data_root() + "/wallets/" + id;
    make_folders(folder);
    const std::string target = folder + "/wallet.json";
    bool moved = move_file(legacy, target);
    // When a move fails, a copy is tried, and the original is deleted only after that copy
    // succeeded.
    if (!moved && copy_file_over(legacy, target)) {
        moved = true;
        delete_file(legacy);
    }
    // An entry that points at no file would show a wallet that can never load.
    if (!moved) return unmoved_legacy;

    registry["wallets"].push_back({{"id", id}, {"name", "Wallet 1"}});
    registry["active"] = id;
    if (!save_wallet_registry(registry)) {
        // Put the file back so the next start tries again instead of losing it from view.
        if (!path_exists(legacy)) move_file(target, legacy);
        return unsaved_registry;
    }
    return {};
}

std::string init_wallet_registry(const std::string& instance, const std::string& app) {
    std::lock_guard<std::recursive_mutex> wallet_lock(wallet_mutex);
    WalletRegistryLock lock;
    app_mode = true;
    app_name = app.empty() ? "App" : app;
    app_instance = instance.empty() ? "." : instance;
    std::string result = migrate_legacy_wallet();

    // The id is taken as stored; wallet_file_path checks it later and gives an empty path for one
    // that cannot name a folder.
    tw_vorn.bound_wallet_id = wallet_id_in_binding();
    if (tw_vorn.bound_wallet_id.empty()) {
        nlohmann::json registry = load_wallet_registry();
        const nlohmann::json& wallets = registry["wallets"];
        // Only a single wallet is bound without asking, which includes one just migrated; with two
        // or more the instance stays unbound.
        if (wallets.size() == 1 && wallets[0].is_object()) {
            std::string id = string_member(wallets[0], "id");
            if (is_safe_wallet_id(id)) {
                tw_vorn.bound_wallet_id = id;
                write_binding(id);
            }
        }
    }
    return result;
}

// Dots, slashes and colons are refused, so an accepted id stays one folder name below the wallets
// folder.
bool is_safe_wallet_id(const std::string& id) {
    if (id.empty()) return false;
    for (unsigned char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string wallet_file_path(const std::string& id) {
    if (!is_safe_wallet_id(id)) return {};
    return data_root() + "/wallets/" + id + "/wallet.json";
}

std::vector<std::pair<std::string, std::string>> list_wallets() {
    WalletRegistryLock lock;
    std::vector<std::pair<std::string, std::string>> out;
    const nlohmann::json registry = load_wallet_registry();
    for (const auto& entry : registry["wallets"]) {
        // Entries that are not objects or lack an id are skipped, and a missing name falls back to
        // the id, so both parts of each pair are filled.
        if (!entry.is_object()) continue;
        std::string id = string_member(entry, "id");
        if (id.empty()) continue;
        std::string name = string_member(entry, "name");
        if (name.empty()) name = id;
        out.emplace_back(std::move(id), std::move(name));
    }
    return out;
}

std::string wallet_display_name(const std::string& id) {
    for (const auto& [wallet_id, name] : list_wallets())
        if (wallet_id == id) return name;
    return id;
}

std::string rename_wallet_to_paymail(const std::string& id) {
    const std::string alias = tw_vorn.paymail;
    // With no id or no paymail there is nothing to rename, which counts as success and leaves the
    // file alone.
    if (id.empty() || alias.empty()) return {};
    WalletRegistryLock lock;
    nlohmann::json registry;
    std::string error;
    if (!load_wallet_registry_for_change(registry, error)) return error;
    for (auto& entry : registry["wallets"])
        if (entry.is_object() && string_member(entry, "id") == id) entry["name"] = alias;
    return save_wallet_registry(registry) ? std::string() : unsaved_registry;
}

std::string read_bound_wallet_id() {
    // In app mode the binding file is read afresh each time; otherwise the id held in the session
    // is the answer.
    if (!app_mode) {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        return tw_vorn.bound_wallet_id;
    }
    return wallet_id_in_binding();
}

void bind_wallet(const std::string& id) {
    if (!app_mode || id.empty()) return;
    {
        // The scope ends before the binding is written, so this function's hold on wallet_mutex
        // does not last through the file write.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        tw_vorn.bound_wallet_id = id;
    }
    write_binding(id);
}
