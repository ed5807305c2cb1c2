/*
 * Fills gaps in the cached ordinal names from wallets other than the bound one. Files from three
 * places go through harvest_file, which parses, unwraps, harvests and wipes them one at a time. A
 * cached name is not replaced, so for an origin named in several files the one read first decides.
 */
#include "ordinals/foreign_owned.h"

#include "core/data_root.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/inscription_names.h"
#include "ordinals/ord_cache.h"
#include "wallet/file_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_registry.h"

#include <sstream>

using nlohmann::json;

namespace {

// The first JSON value of the file; the file text and the document (which may hold a phrase or a
// key once unwrapped) are wiped before returning.
void harvest_file(const std::string& path) {
    std::string text;
    if (!read_file_text(path, text)) return;
    json doc;
    try {
        // Stream extraction stops after one value, so text behind it does not make the file
        // unreadable.
        std::istringstream in(text);
        in >> doc;
    } catch (const std::exception&) {
        doc = nullptr;
    }
    wipe_string(text);
    try {
        if (!doc.is_null() && unwrap_rest_in_place(doc)) harvest_owned_names(doc);
    } catch (const std::exception&) {
        // a member of the wrong type: the names taken so far stay cached
    }
    // Reached after a failed parse, unwrap or harvest too, because the handlers above swallow the
    // exception instead of leaving the function.
    wipe_json(doc);
}

}  // namespace

std::string parked_folder_path() { return data_root() + "/parked"; }

void harvest_owned_names(const json& wallet) {
    if (!wallet.is_object()) return;
    auto list = wallet.find("ord_owned");
    if (list == wallet.end() || !list->is_array()) return;
    for (const json& item : *list) {
        if (!item.is_object()) continue;
        auto o = item.find("origin");
        auto n = item.find("name");
        // A member that is not a string throws here and ends the walk through the list;
        // harvest_file catches that, and any other caller has to be ready for it.
        const std::string origin = o != item.end() ? o->get<std::string>() : std::string();
        const std::string name = clean_display_name(n != item.end() ? n->get<std::string>() : std::string());
        if (!origin.empty() && !name.empty() && read_ord_cache_name(origin).empty()) write_ord_cache_name(origin, name);
    }
}

void collect_foreign_owned() {
    const std::string bound = tw_vorn.bound_wallet_id;
    for (const auto& [id, name] : list_wallets()) {
        if (id == bound) continue;
        const std::string path = wallet_file_path(id);
        if (!path.empty()) harvest_file(path);
    }
    const std::string root = data_root();
    // rfind from position 0 can match only at the start, so this is a prefix test and whatever
    // follows the prefix is accepted.
    for (const std::string& file : folder_file_names(root))
        if (file.rfind("tarrowick_vorn.detached", 0) == 0) harvest_file(root + "/" + file);
    const std::string parked = parked_folder_path();
    for (const std::string& file : folder_file_names(parked))
        if (file.ends_with(".json")) harvest_file(parked + "/" + file);
}
