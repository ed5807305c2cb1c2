/*
 * Keeps one JSON list of received inscriptions per address hash and brings those lists into the
 * wallet's owned ordinals. Appending updates the record of one origin, saves the list and then
 * feeds the content cache. Merging reads the lists of the watched addresses, adds or completes
 * entries in the shared wallet state, and saves the wallet only when something changed. The txid
 * functions just read the lists. The origin links it all: it identifies the inbox record, the
 * cache entry and the owned ordinal.
 */
#include "ordinals/ord_inbox.h"

#include "core/data_root.h"
#include "core/json_members.h"
#include "core/text_helpers.h"
#include "ordinals/bsv20_fields.h"
#include "ordinals/decimal_amounts.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/ord_cache.h"
#include "ordinals/owned_ordinals.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/own_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using nlohmann::json;

namespace {

std::string inbox_folder() { return data_root() + "/ord_inbox"; }

// The file's value parsed strictly; null when it does not open or parse.
json read_inbox_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return json();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions off, bad text gives a discarded value. Callers test is_array(), which is
    // false for that and for null alike.
    return json::parse(text, nullptr, false);
}

// {"amt", "id", "icon", "name", "op": "transfer", "p": "bsv-20"}, the optional ones only when known.
Bytes synthetic_token_body(const std::string& amount, const std::string& id, const std::string& name,
                           const std::string& icon) {
    json body = {{"p", "bsv-20"}, {"op", "transfer"}, {"amt", amount}};
    if (!id.empty()) body["id"] = id;
    if (!name.empty()) body["name"] = name;
    if (!icon.empty()) body["icon"] = icon;
    // The replace handler swaps invalid UTF-8 for U+FFFD; the default one would throw on such a
    // name.
    const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return Bytes(text.begin(), text.end());
}

void add_unique(std::vector<std::string>& list, const std::string& address) {
    if (address.empty()) return;
    for (const std::string& known : list)
        if (known == address) return;
    list.push_back(address);
}

}  // namespace

std::string ord_inbox_path(const uint8_t hash160[20]) {
    return inbox_folder() + "/" + hex_encode(hash160, 20) + ".json";
}

void append_ord_inbox(const uint8_t hash160[20], const std::string& address, const std::string& origin,
                      const std::string& content_type, const std::string& name, const std::string& icon,
                      const std::string& amount, const Bytes* body) {
    if (origin.empty()) return;
    make_folders(inbox_folder());
    const std::string path = ord_inbox_path(hash160);
    json items = read_inbox_file(path);
    if (!items.is_array()) {
        // A damaged inbox is kept aside before a fresh one is written; one that cannot be moved stays.
        if (!keep_damaged_file(path)) return;
        items = json::array();
    }
    json* item = nullptr;
    for (json& element : items) {
        if (!element.is_object()) continue;
        auto o = element.find("origin");
        if (o != element.end() && o->is_string() && o->get_ref<const std::string&>() == origin) {
            item = &element;
            break;
        }
    }
    const std::pair<const char*, const std::string*> fields[] = {
        {"type", &content_type}, {"name", &name}, {"icon", &icon}, {"amt", &amount}, {"address", &address}};
    // A known record takes only the non-empty values, so a later call without a name keeps the
    // stored one. A new record gets all five keys, even when empty.
    if (item) {
        for (const auto& [key, value] : fields)
            if (!value->empty()) (*item)[key] = *value;
    } else {
        json fresh = {{"origin", origin}};
        for (const auto& [key, value] : fields) fresh[key] = *value;
        items.push_back(std::move(fresh));
        // Taken after push_back, which may move the elements.
        item = &items.back();
    }
    Bsv20Fields token;
    if (body && !body->empty() && parse_bsv20_fields(*body, token) && !token.id.empty()) (*item)["id"] = token.id;
    // Read after the step above. When no body came, this is the id an earlier call stored, and the
    // synthetic body below carries it.
    const std::string known_id = string_member(*item, "id");
    // Saved before the cache is touched: if a token's body never reaches the cache,
    // merge_ord_inbox can still build one from the stored amount.
    atomic_write_file(path, items.dump(2, ' ', false, json::error_handler_t::replace));
    if (body && !body->empty()) {
        write_ord_cache(origin, content_type.empty() ? "application/bsv-20" : content_type, *body);
    } else if (!amount.empty() && content_type.find("bsv-20") != std::string::npos) {
        write_ord_cache(origin, "application/bsv-20", synthetic_token_body(amount, known_id, name, icon));
    }
    if (!name.empty()) write_ord_cache_name(origin, name);
}

// Order is kept and duplicates dropped: own addresses first, then identity and main address,
// derived ones, and those of ordinals that are not hidden.
void ord_watch_addresses(std::vector<std::string>& addresses) {
    addresses.clear();
    std::vector<std::string> own;
    own_addresses(own);
    for (const std::string& a : own) add_unique(addresses, a);
    add_unique(addresses, tw_vorn.identity);
    add_unique(addresses, tw_vorn.address);
    if (tw_vorn.hd && !tw_vorn.mnemonic.empty()) {
        // The bound is inclusive: with recv[5] at 2, indexes 0, 1 and 2 are derived. The private
        // key is a by-product and is wiped each round, even when derivation fails.
        for (uint32_t i = 0; i <= tw_vorn.recv[5]; ++i) {
            std::string priv, pub, address;
            if (derive_account_key(5, i, priv, pub, address)) add_unique(addresses, address);
            wipe_string(priv);
        }
    }
    for (const OwnedOrdinal& item : tw_vorn.owned_ordinals)
        if (!item.hidden) add_unique(addresses, item.address);
}

// Records stay in their files after a merge, so each pass meets them again. Applying one twice
// must therefore change nothing, which holds because known ordinals only have empty fields filled.
void merge_ord_inbox() {
    // one look at the folder instead of a file open per watch address (and the derivations to name
    // them) when, as on most listings, no inbox file is there
    std::unordered_set<std::string> present;
    for (std::string name : folder_file_names(inbox_folder())) present.insert(lower_copy(name));
    if (present.empty()) return;
    std::vector<std::string> addresses;
    ord_watch_addresses(addresses);
    bool changed = false;
    for (const std::string& inbox_address : addresses) {
        uint8_t hash[20];
        if (!base58check_decode(inbox_address, hash) || !present.count(hex_encode(hash, 20) + ".json")) continue;
        const json items = read_inbox_file(ord_inbox_path(hash));
        if (!items.is_array()) continue;
        for (const json& element : items) {
            if (!element.is_object()) continue;
            const std::string origin = string_member(element, "origin");
            if (origin.empty()) continue;
            OwnedOrdinal fresh;
            fresh.origin = origin;
            // An origin that is no outpoint is still merged, with no txid and output 0.
            if (!parse_outpoint(origin, fresh.txid, fresh.vout)) {
                fresh.txid.clear();
                fresh.vout = 0;
            }
            fresh.type = string_member(element, "type");
            fresh.name = string_member(element, "name");
            fresh.icon = string_member(element, "icon");
            const std::string address = string_member(element, "address");
            fresh.address = address.empty() ? inbox_address : address;
            const std::string raw_amt = string_member(element, "amt");
            fresh.amt = normalize_decimal(raw_amt);
            fresh.token_id = string_member(element, "id");
            if (!fresh.name.empty()) write_ord_cache_name(origin, fresh.name);
            std::string cached_type;
            Bytes cached;
            // Only a cache miss is filled, so a real body is never replaced by a synthetic one
            // here. The body carries the amount as written, while the owned entry gets the
            // normalized form.
            if (!raw_amt.empty() && !read_ord_cache(origin, cached_type, cached))
                write_ord_cache(origin, fresh.type.empty() ? "application/bsv-20" : fresh.type,
                                synthetic_token_body(raw_amt, fresh.token_id, fresh.name, fresh.icon));
            OwnedOrdinal* owned = find_owned_ordinal(origin);
            if (!owned) {
                tw_vorn.owned_ordinals.push_back(fresh);
                changed = true;
                continue;
            }
            // Values the wallet already has win: a stored name "A" stays when the inbox says "B".
            // The address is not in this list, so an owned ordinal keeps its own.
            for (auto member : {&OwnedOrdinal::type, &OwnedOrdinal::name, &OwnedOrdinal::icon, &OwnedOrdinal::amt,
                                &OwnedOrdinal::token_id}) {
                if ((owned->*member).empty() && !(fresh.*member).empty()) {
                    owned->*member = fresh.*member;
                    changed = true;
                }
            }
        }
    }
    if (changed) save_wallet();
}

// Adds to both outputs without clearing them, so one `seen` set can span many files. Origins
// ending in _0 and _1 of the same transaction give one txid.
void collect_inbox_txids(const json& value, std::vector<std::string>& txids, std::unordered_set<std::string>& seen) {
    if (!value.is_array()) return;
    for (const json& element : value) {
        if (!element.is_object()) continue;
        auto o = element.find("origin");
        if (o == element.end()) continue;
        // Ends the scan of this list; a missing origin above skips just its element. Txids already
        // added stay.
        if (!o->is_string()) return;
        std::string txid;
        int32_t vout = 0;
        if (parse_outpoint(o->get<std::string>(), txid, vout) && txid.size() == 64 && seen.insert(txid).second)
            txids.push_back(txid);
    }
}

void inbox_txids_for_addresses(const std::vector<std::string>& addresses, std::vector<std::string>& txids,
                               std::unordered_set<std::string>& seen) {
    for (const std::string& address : addresses) {
        uint8_t hash[20];
        if (!base58check_decode(address, hash)) continue;
        collect_inbox_txids(read_inbox_file(ord_inbox_path(hash)), txids, seen);
    }
}

// Needs no addresses: it reads every regular file in the folder, whatever its name. A missing
// folder sets ec and the loop never starts.
void inbox_txids_all(std::vector<std::string>& txids, std::unordered_set<std::string>& seen) {
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(inbox_folder()), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        collect_inbox_txids(read_inbox_file(it->path().string()), txids, seen);
    }
}
