/*
 * Keeps the shared file of paymail names consistent between this program's threads and the
 * companion. An operation normalises its input first, then holds a PaymailRegistryLock while
 * load_paymail_registry fills paymail_registry_doc, the document is read or changed, and
 * save_paymail_registry writes it back. The load also records the file's state and text, by which
 * the save refuses a damaged file and skips an unchanged one, so a save without a load under the
 * same lock would judge by stale facts. New names are stored in normalised form, and identity keys
 * are compared lower-cased.
 */
#include "paymail/paymail_registry.h"

#include "core/json_members.h"
#include "core/service_settings.h"
#include "core/data_root.h"
#include "core/text_helpers.h"
#include "paymail/paymail_test_hooks.h"
#include "wallet/file_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_registry.h"

#include <algorithm>
#include <sstream>

using nlohmann::json;

namespace {

// The file text the last load saw (empty when the file was missing), so a save writes only a change.
std::string loaded_text;         // guarded by paymail_registry_mutex
RegistryFile loaded_state = RegistryFile::missing;  // guarded by paymail_registry_mutex

// Set while an operation runs without the file lock because the companion kept it for the whole
// wait: the registry is read as it stands but never written. Guarded by paymail_registry_mutex.
bool file_lock_missed = false;

// paymail_registry_mutex for this program's threads and, as for the wallet registry, the first byte
// of "/tarrowick_paymail.lock" under the data root for the companion, around each read-change-write.
class PaymailRegistryLock {
public:
    // The mutex comes first, because file_lock_missed may only be written under it. A wait that
    // runs out does not fail the construction: the operation goes on reading, and
    // save_paymail_registry then returns false.
    PaymailRegistryLock() : guard_(paymail_registry_mutex) {
        bool timed_out = false;
        file_ = acquire_registry_file_lock(paymail_registry_lock_path(), registry_lock_wait, timed_out);
        file_lock_missed = timed_out;
    }
    ~PaymailRegistryLock() {
        release_registry_file_lock(file_);
        file_lock_missed = false;
    }
    PaymailRegistryLock(const PaymailRegistryLock&) = delete;
    PaymailRegistryLock& operator=(const PaymailRegistryLock&) = delete;

private:
    std::lock_guard<std::mutex> guard_;
    void* file_ = nullptr;
};

const char kNotRead[] = "could not read paymail registry";
const char kNotWritten[] = "could not write paymail registry";

bool has_names(const json& doc) { return doc.contains("names") && doc["names"].is_object(); }

// A missing member, or one of another type, becomes an empty object, so callers can index the
// result without a type error. The parent must itself be an object. The change lives only in
// memory until a save.
json& ensure_object(json& parent, const char* key) {
    json& member = parent[key];
    if (!member.is_object()) member = json::object();
    return member;
}

// The entry of an already normalised name, or null.
const json* entry_of(const json& doc, const std::string& name) {
    if (!has_names(doc)) return nullptr;
    const json& names = doc["names"];
    auto it = names.find(name);
    return it != names.end() && it->is_object() ? &*it : nullptr;
}

// The caller must pass lower_key already lower-cased, as only the stored key is folded here. An
// empty key matches nothing; otherwise entries with an empty pubkey would belong to a wallet
// without an identity.
bool entry_matches(const json& entry, const std::string& lower_key) {
    return !lower_key.empty() && entry.is_object() && lower_copy(string_member(entry, "pubkey")) == lower_key;
}

// One JSON value from the front of the text; what follows it is ignored. False for a parse error.
bool parse_first_value(const std::string& text, json& out) {
    try {
        std::istringstream in(text);
        in >> out;
        return true;
    } catch (...) {
        out = json::object();
        return false;
    }
}

std::string loaded_identity_key() {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    return lower_copy(tw_vorn.identity_pub);
}

}  // namespace

// Leading marks go before the cut at "@", or "@bob" would end up empty. For " @Bob@house\r\n" the
// loops leave "Bob@house", the cut leaves "Bob" and the result is "bob". Without an "@" find gives
// npos and substr keeps the whole text.
std::string normalize_alias(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == '@' || text[b] == '$' || text[b] == ' ')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
    std::string alias = text.substr(b, e - b);
    return lower_copy(alias.substr(0, alias.find('@')));
}

// Unwanted characters are dropped, not refused, so different texts can name the same entry: "Ann
// Lee!" and "annlee" both give "annlee". The filter needs lower-cased text, since it would drop
// capitals.
std::string normalize_paymail_name(const std::string& text) {
    std::string out;
    for (char c : normalize_alias(text))
        if (c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) out += c;
    return out;
}

bool is_legacy_address(const std::string& text) {
    return text.size() >= 26 && text.size() <= 35 && text[0] == '1' && text.find('_') == std::string::npos;
}

int32_t role_quota(const std::string& role) {
    const std::string r = lower_copy(role);
    if (r == "architect") return -1;
    if (r == "dev") return 20;
    return 10;
}

bool format_paymail_registry(const json& doc, std::string& text) {
    text.clear();
    std::string flat;
    try {
        flat = doc.dump(2);
    } catch (...) {
        return false;
    }
    text.reserve(flat.size() + flat.size() / 16);
    // dump writes a line feed inside a string as an escape, so each raw one here is a line end and
    // can take its CR without altering data.
    for (char c : flat) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return true;
}

std::string paymail_registry_path() { return data_root() + "/tarrowick_paymail.json"; }
std::string paymail_registry_lock_path() { return data_root() + "/tarrowick_paymail.lock"; }

std::string legacy_paymail_registry_path() {
    std::string base = paymail_legacy_base.empty() ? paymail_program_folder() : paymail_legacy_base;
    if (base.empty()) return {};
    return base + "/userinfo/tarrowick_paymail.json";
}

RegistryFile load_paymail_registry() {
    paymail_registry_doc = json::object();
    loaded_text.clear();
    loaded_state = RegistryFile::missing;
    const std::string path = paymail_registry_path();
    if (path_exists(path)) {
        // A file we cannot read whole is the companion's as much as ours: it reads as empty and is
        // never replaced, so nothing in it is lost.
        std::string text;
        json doc;
        if (!read_file_text(path, text) || !parse_first_value(text, doc) || !doc.is_object()) {
            loaded_state = RegistryFile::damaged;
            return loaded_state;
        }
        paymail_registry_doc = std::move(doc);
        loaded_text = std::move(text);
        loaded_state = RegistryFile::read;
        return loaded_state;
    }
    if (paymail_legacy_migrated) return loaded_state;
    const std::string legacy = legacy_paymail_registry_path();
    std::string text;
    if (legacy.empty() || !read_file_text(legacy, text)) return loaded_state;
    json doc;
    if (parse_first_value(text, doc) && doc.is_object()) paymail_registry_doc = std::move(doc);
    // With the state still missing, the save writes even an empty document and, on success, turns
    // loaded_state to read. If it fails, for instance because the file lock was missed, the flag
    // stays false and a later load tries again; the legacy content still serves this operation.
    if (save_paymail_registry()) paymail_legacy_migrated = true;
    return loaded_state;
}

bool save_paymail_registry() {
    if (loaded_state == RegistryFile::damaged || file_lock_missed) return false;
    std::string text;
    if (!format_paymail_registry(paymail_registry_doc, text)) return false;
    // The texts are compared, not the JSON values, so a registry loaded with another indent is
    // rewritten in this layout even when its members are the same.
    if (loaded_state == RegistryFile::read && text == loaded_text) return true;
    const std::string path = paymail_registry_path();
    make_folders(parent_folder(path));
    if (!write_and_replace(path + ".tmp", path, text)) return false;
    loaded_text = std::move(text);
    loaded_state = RegistryFile::read;
    return true;
}

std::string name_for_pubkey(const std::string& pubkey) {
    const std::string key = lower_copy(pubkey);
    if (key.empty()) return {};
    PaymailRegistryLock lock;
    load_paymail_registry();
    const json& doc = paymail_registry_doc;
    if (!has_names(doc)) return {};
    const std::string self = normalize_paymail_name(string_member(doc, "self"));
    if (!self.empty()) {
        const json* entry = entry_of(doc, self);
        if (entry && entry_matches(*entry, key)) return self;
    }
    // Key order cannot decide the smallest name, because stored keys may not be normalised: "Zed"
    // sorts before "amy" as bytes, yet "zed" comes after it. So each key is normalised before it
    // is compared.
    std::string best;
    for (auto it = doc["names"].begin(); it != doc["names"].end(); ++it) {
        if (!entry_matches(it.value(), key)) continue;
        std::string name = normalize_paymail_name(it.key());
        if (!name.empty() && (best.empty() || name < best)) best = std::move(name);
    }
    return best;
}

void names_for_pubkey(const std::string& pubkey, std::vector<std::string>& names) {
    names.clear();
    const std::string key = lower_copy(pubkey);
    if (key.empty()) return;
    PaymailRegistryLock lock;
    load_paymail_registry();
    const json& doc = paymail_registry_doc;
    if (!has_names(doc)) return;
    for (auto it = doc["names"].begin(); it != doc["names"].end(); ++it) {
        if (!entry_matches(it.value(), key)) continue;
        std::string name = normalize_paymail_name(it.key());
        if (!name.empty()) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
}

std::string claim_paymail_name(const std::string& name_text, const std::string& pubkey, const std::string& address) {
    const std::string name = normalize_paymail_name(name_text);
    if (name.empty()) return "need a paymail name (letters, numbers, _ - .)";
    if (pubkey.empty()) return "no Vorn identity pubkey";
    const std::string owner = lower_copy(pubkey);
    PaymailRegistryLock lock;
    if (load_paymail_registry() == RegistryFile::damaged) return kNotRead;
    json& doc = paymail_registry_doc;
    json& names = ensure_object(doc, "names");
    // existing points into the document and is read until the entry is overwritten below.
    // ensure_object has to run before it, since replacing "names" afterwards would leave the
    // pointer dangling.
    const json* existing = entry_of(doc, name);
    // A name already held by this identity skips the quota, so a re-claim works with all labels
    // used. An entry without a pubkey has no holder and does not block the claim.
    if (existing) {
        const std::string holder = lower_copy(string_member(*existing, "pubkey"));
        if (!holder.empty() && holder != owner) return name + "@" + house_host + " is already taken";
    } else {
        const int32_t quota = role_quota(string_member(doc, "host_role"));
        if (quota != -1) {
            // With the default quota of 10, an identity holding 9 names gets its tenth; with 10
            // held, a further new name is refused.
            int32_t held = 0;
            for (const auto& entry : names)
                if (entry_matches(entry, owner)) ++held;
            if (held >= quota)
                return "paymail quota reached (" + std::to_string(quota) + " free labels per identity)";
        }
    }
    // fresh replaces the whole entry, so a member not copied here is lost, and an empty address
    // drops the stored one. A member newly added to entries elsewhere must be carried over here
    // too.
    json fresh = json::object();
    fresh["pubkey"] = pubkey;
    if (!address.empty()) fresh["address"] = address;

    std::string ord = existing ? string_member(*existing, "ord") : std::string();
    if (ord.empty()) {
        // A new label takes the first "ord" found among the identity's other names; the assignment
        // inside the condition ends the loop there.
        for (const auto& entry : names)
            if (entry_matches(entry, owner) && !(ord = string_member(entry, "ord")).empty()) break;
    }
    if (!ord.empty()) fresh["ord"] = ord;

    // The name's own avatar comes first, then the identity's in "avatars", filed under the
    // lower-cased key as set_avatar stores it, then one from another name of the identity.
    std::string avatar = existing ? string_member(*existing, "avatar") : std::string();
    if (avatar.empty() && doc.contains("avatars") && doc["avatars"].is_object())
        avatar = string_member(doc["avatars"], owner.c_str());
    if (avatar.empty()) {
        for (const auto& entry : names)
            if (entry_matches(entry, owner) && !(avatar = string_member(entry, "avatar")).empty()) break;
    }
    if (!avatar.empty()) fresh["avatar"] = avatar;

    // The ordinals address is the identity's own: a re-claim by the same key must not forget it.
    if (existing && entry_matches(*existing, owner)) {
        // The match fails for an entry without a pubkey, so its ordinals address is not handed to
        // the identity that now takes the name.
        const std::string ord_address = string_member(*existing, "ordAddress");
        if (!ord_address.empty()) fresh["ordAddress"] = ord_address;
    }
    names[name] = std::move(fresh);
    doc["self"] = name;
    return save_paymail_registry() ? std::string() : kNotWritten;
}

void set_host_role(const std::string& role_text) {
    std::string role = lower_copy(role_text);
    if (role != "dev" && role != "agent" && role != "operator" && role != "architect") role.clear();
    PaymailRegistryLock lock;
    if (load_paymail_registry() == RegistryFile::damaged) return;
    json& doc = paymail_registry_doc;
    if (string_member(doc, "host_role") == role) return;
    if (role.empty()) doc.erase("host_role");
    else doc["host_role"] = role;
    save_paymail_registry();
}

std::string host_role() {
    PaymailRegistryLock lock;
    load_paymail_registry();
    return string_member(paymail_registry_doc, "host_role");
}

std::string address_for_name(const std::string& name_text) {
    const std::string name = normalize_paymail_name(name_text);
    if (name.empty()) return {};
    PaymailRegistryLock lock;
    load_paymail_registry();
    const json* entry = entry_of(paymail_registry_doc, name);
    return entry ? string_member(*entry, "address") : std::string();
}

std::string ord_address_for_name(const std::string& name_text) {
    const std::string name = normalize_paymail_name(name_text);
    if (name.empty()) return {};
    PaymailRegistryLock lock;
    load_paymail_registry();
    const json* entry = entry_of(paymail_registry_doc, name);
    if (!entry) return {};
    std::string value = string_member(*entry, "ordAddress");
    if (is_legacy_address(value)) return value;
    value = string_member(*entry, "ord");
    return is_legacy_address(value) ? value : std::string();
}

void set_ord_address(const std::string& name_text, const std::string& address) {
    const std::string name = normalize_paymail_name(name_text);
    if (name.empty() || !is_legacy_address(address)) return;
    PaymailRegistryLock lock;
    if (load_paymail_registry() == RegistryFile::damaged) return;
    // An unknown name gets a new entry without a pubkey here, which claim_paymail_name treats as
    // having no holder.
    json& entry = ensure_object(ensure_object(paymail_registry_doc, "names"), name.c_str());
    if (string_member(entry, "ordAddress") == address) return;
    entry["ordAddress"] = address;
    // The older "ord" goes once "ordAddress" is set, but only when it looks like an address; other
    // text in it stays, and claim_paymail_name carries it on.
    if (is_legacy_address(string_member(entry, "ord"))) entry.erase("ord");
    save_paymail_registry();
}

void set_ord_address_all(const std::string& address) {
    // The key is fetched before the registry lock: loaded_identity_key takes wallet_mutex, and the
    // reverse order could deadlock with a thread that holds wallet_mutex and waits for the
    // registry.
    const std::string key = loaded_identity_key();
    if (key.empty() || !is_legacy_address(address)) return;
    PaymailRegistryLock lock;
    if (load_paymail_registry() == RegistryFile::damaged || !has_names(paymail_registry_doc)) return;
    bool changed = false;
    for (auto& entry : paymail_registry_doc["names"]) {
        if (!entry_matches(entry, key) || string_member(entry, "ordAddress") == address) continue;
        entry["ordAddress"] = address;
        if (is_legacy_address(string_member(entry, "ord"))) entry.erase("ord");
        changed = true;
    }
    if (changed) save_paymail_registry();
}

std::string set_avatar(const std::string& avatar) {
    const std::string key = loaded_identity_key();
    if (key.empty()) return "no identity pubkey";
    PaymailRegistryLock lock;
    if (load_paymail_registry() == RegistryFile::damaged) return kNotRead;
    json& names = ensure_object(paymail_registry_doc, "names");
    json& avatars = ensure_object(paymail_registry_doc, "avatars");
    // The avatar is kept both under the key and on each name. Clearing must remove both, or
    // claim_paymail_name would bring the old one back from the remaining copy.
    if (!avatar.empty()) avatars[key] = avatar;
    else avatars.erase(key);
    for (auto& entry : names) {
        if (!entry_matches(entry, key)) continue;
        if (!avatar.empty()) entry["avatar"] = avatar;
        else entry.erase("avatar");
    }
    return save_paymail_registry() ? std::string() : kNotWritten;
}
