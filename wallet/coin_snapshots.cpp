#include "wallet/coin_snapshots.h"

#include "wallet/coin_state.h"
#include "wallet/data_root.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"

#include <nlohmann/json.hpp>

std::string wallet_cache_key() {
    std::string key = tw_vorn.bound_wallet_id;
    if (key.empty()) key = !tw_vorn.identity.empty() ? tw_vorn.identity : tw_vorn.address;
    for (char& c : key) {
        unsigned char u = static_cast<unsigned char>(c);
        bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!alnum) c = '_';
    }
    if (key.empty()) key = "wallet";
    if (key.size() > 80) key.resize(80);
    return key;
}

std::string spent_snapshot_path() { return data_root() + "/ord_snap/" + wallet_cache_key() + "_spent.json"; }

void load_spent_outpoints() {
    std::string text;
    if (!read_file_text(spent_snapshot_path(), text)) return;
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return;
    auto list = doc.find("outpoints");
    if (list == doc.end() || !list->is_array()) return;
    for (const auto& item : *list)
        if (item.is_string() && !item.get_ref<const std::string&>().empty()) spent_outpoints.insert(item.get<std::string>());
}
