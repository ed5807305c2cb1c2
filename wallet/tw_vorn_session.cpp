/*
 * Writes the loaded wallet back to its file and keeps the contact list and the recipient form that
 * go with it. A save reads the present file, takes out the known keys, fills them again from
 * `tw_vorn` and hands the text to the envelope writer, so unknown keys survive. The file therefore
 * mirrors memory: a field that is empty in `tw_vorn` loses its old value on disk, which is why the
 * wallet must be loaded before it is saved. Contacts go through `normalize_handle` on loading, so
 * they compare equal to recipients in the same form.
 */
#include "wallet/tw_vorn_session.h"

#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_registry.h"

#include <openssl/crypto.h>

namespace {

// Every key this program writes in either layout; the rest of an existing file is kept.
const char* const known_wallet_keys[] = {"address", "backup",  "contacts", "identity", "mnemonic", "ord_avatar", "ord_owned",
                                         "paymail", "priv",    "pub",      "recv",     "show",     "version"};

// Leaves out what the loader fills in by itself: a missing text reads as empty and a missing
// "hidden" as false. "created" has to be written even when false, because its absence reads as
// true.
nlohmann::json owned_ordinal_json(const OwnedOrdinal& item) {
    nlohmann::json out = {{"origin", item.origin}, {"txid", item.txid}, {"vout", item.vout}, {"created", item.created}};
    auto optional = [&out](const char* key, const std::string& value) {
        if (!value.empty()) out[key] = value;
    };
    optional("type", item.type);
    optional("address", item.address);
    optional("name", item.name);
    optional("icon", item.icon);
    optional("amt", item.amt);
    optional("dec", item.dec);
    optional("token_id", item.token_id);
    if (item.hidden) out["hidden"] = true;
    return out;
}

// Works on the parsed old file in place. Known keys of both layouts are removed first, so a change
// from one stored key to a phrase leaves no "priv" behind, and an emptied optional field
// disappears instead of keeping its old value.
void build_wallet_json(nlohmann::json& doc) {
    for (const char* key : known_wallet_keys) {
        // the old phrase or key being replaced is a secret too
        auto it = doc.find(key);
        if (it == doc.end()) continue;
        // Wiping has to come before the erase, which frees the memory without clearing it.
        wipe_json(*it);
        doc.erase(it);
    }
    if (tw_vorn.hd) {
        doc["address"] = tw_vorn.address;
        doc["backup"] = tw_vorn.backup;
        doc["identity"] = tw_vorn.identity;
        doc["mnemonic"] = tw_vorn.mnemonic;
        doc["recv"] = tw_vorn.recv;
        doc["show"] = tw_vorn.show;
        doc["version"] = 2;
        if (!tw_vorn.paymail.empty()) doc["paymail"] = tw_vorn.paymail;
    } else {
        doc["priv"] = tw_vorn.priv;
        doc["pub"] = tw_vorn.pub;
        doc["address"] = tw_vorn.address;
    }
    if (!tw_vorn.ord_avatar.empty()) doc["ord_avatar"] = tw_vorn.ord_avatar;
    if (!tw_vorn.owned_ordinals.empty()) {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& item : tw_vorn.owned_ordinals) items.push_back(owned_ordinal_json(item));
        doc["ord_owned"] = std::move(items);
    }
    store_wallet_contacts(doc);
}

}  // namespace

void init_owned_ordinal(OwnedOrdinal& item) { item = OwnedOrdinal{}; }

void destroy_owned_ordinal(OwnedOrdinal& item) { item = OwnedOrdinal{}; }

// The load uses this as its "already done" test, so a failed load must not leave both fields
// filled.
bool tw_vorn_has_key() { return !tw_vorn.priv.empty() && !tw_vorn.address.empty(); }

// OPENSSL_cleanse is used because a plain memset of memory that is not read again may be optimised
// away. The flags go down with the bytes; otherwise the zeros would pass for derived keys.
void wipe_derivation_caches() {
    OPENSSL_cleanse(tw_vorn.seed, sizeof tw_vorn.seed);
    OPENSSL_cleanse(tw_vorn.master, sizeof tw_vorn.master);
    OPENSSL_cleanse(tw_vorn.parent, sizeof tw_vorn.parent);
    OPENSSL_cleanse(tw_vorn.parent_pub, sizeof tw_vorn.parent_pub);
    tw_vorn.seed_ready = tw_vorn.master_ready = tw_vorn.parent_ready = false;
}

bool save_wallet() {
    if (tw_vorn.bound_wallet_id.empty()) return false;
    const std::string path = wallet_file_path(tw_vorn.bound_wallet_id);
    if (path.empty()) return false;
    // Vorn may have locked the wallet since it was loaded; writing would undo the lock.
    if (wallet_is_locked()) return false;
    make_folders(parent_folder(path));

    nlohmann::json doc;
    // A file that does not open or is not a JSON object is replaced by a fresh object, so there
    // are no unknown keys to carry over.
    if (!open_wallet_json(path, doc) || !doc.is_object()) doc = nlohmann::json::object();
    build_wallet_json(doc);
    std::string text;
    bool ok = false;
    try {
        // dump throws on invalid UTF-8, and it runs before the envelope write, so nothing has
        // touched the file by then.
        text = doc.dump(2);
        ok = save_rest_envelope(path, text);
    } catch (const nlohmann::json::exception&) {
        ok = false;  // a text that is not valid UTF-8: the file stays as it was
    }
    // Both hold the phrase or key in the clear, so they are wiped on the failure path as well.
    wipe_string(text);
    wipe_json(doc);
    return ok;
}

void load_wallet_contacts(const nlohmann::json& wallet) {
    tw_vorn.wallet_contacts.clear();
    auto list = wallet.find("contacts");
    if (list == wallet.end() || !list->is_array()) return;
    for (const auto& item : *list) {
        if (!item.is_object()) continue;
        WalletContact contact;
        contact.dest = normalize_handle(item.value("dest", std::string()));
        contact.note = cut_utf8(trim_blanks(item.value("note", std::string())), 80);
        if (!contact.dest.empty()) tw_vorn.wallet_contacts.push_back(std::move(contact));
    }
}

void store_wallet_contacts(nlohmann::json& wallet) {
    if (tw_vorn.wallet_contacts.empty()) return;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& contact : tw_vorn.wallet_contacts) {
        nlohmann::json item = {{"dest", contact.dest}};
        if (!contact.note.empty()) item["note"] = contact.note;
        list.push_back(std::move(item));
    }
    wallet["contacts"] = std::move(list);
}

// Examples: "$Alice" gives "alice", and "@ Bob" gives "bob", the second trim removing the blank
// that stood behind the sign. A text of only "@" and "$" gives an empty string, which the contact
// load drops.
std::string normalize_handle(const std::string& text) {
    std::string out = trim_blanks(text);
    size_t lead = out.find_first_not_of("@$");
    out = lead == std::string::npos ? std::string() : out.substr(lead);
    out = trim_blanks(out);
    // Base58 addresses are case-sensitive, so lower-casing one would destroy it.
    if (out.size() > 25 && out[0] == '1') return out;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    size_t at = out.find('@');
    if (at != std::string::npos && out.compare(at + 1, std::string::npos, house_host) == 0) out.resize(at);
    return out;
}

