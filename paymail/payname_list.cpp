/*
 * Lists the paymails that the loaded wallet's key holds at other hosts.
 * tw_vorn_other_host_paymails takes the key and address from the wallet, load_payname_list turns
 * the payname file into an array of entries, and other_host_paymails filters that array using only
 * its arguments and house_host.
 */
#include "paymail/payname_list.h"

#include "core/json_members.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "paymail/bsvalias.h"
#include "wallet/balances.h"
#include "core/data_root.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <sstream>

using nlohmann::json;

json load_payname_list() {
    std::string text;
    if (!read_file_text(data_root() + "/payname/payname.json", text)) return json::array();
    json doc;
    try {
        std::istringstream in(text);
        in >> doc;  // what follows the first value is ignored
    } catch (...) {
        return json::array();
    }
    // Three shapes are accepted: an array of entries, an object with the array under "names", and
    // a single entry, which is wrapped so that it can be looped over like the others.
    if (doc.is_array()) return doc;
    if (doc.is_object()) {
        if (auto it = doc.find("names"); it != doc.end() && it->is_array()) return *it;
        if (doc.contains("paymail")) return json::array({doc});
    }
    return json::array();
}

std::string other_host_paymails(const json& entries, const std::string& key_text, const std::string& address) {
    const std::string key = lower_copy(key_text);
    if (key.size() != 66 || address.size() <= 25 || !entries.is_array()) return {};
    std::string out;
    for (const json& entry : entries) {
        if (!entry.is_object()) continue;
        const std::string pubkey = lower_copy(string_member(entry, "pubkey"));
        // Key and address must both match, the key in any case and the address exactly.
        if (pubkey.size() != 66 || pubkey != key || string_member(entry, "address") != address) continue;
        const std::string paymail = lower_copy(string_member(entry, "paymail"));
        size_t at = paymail.find('@');
        if (at == std::string::npos) continue;
        const std::string alias = paymail.substr(0, at), domain = paymail.substr(at + 1);
        if (!is_paymail_alias(alias) || !is_paymail_domain(domain) || domain == house_host) continue;
        if (!out.empty()) out += ", ";
        out += paymail;
    }
    return out;
}

std::string tw_vorn_other_host_paymails() {
    std::string key;
    {
        // This lock covers only the load and the copy of the key; it is released before the
        // payname file is read.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        if (tw_vorn_load_wallet()) key = tw_vorn.hd ? tw_vorn.identity_pub : tw_vorn.pub;
    }
    key = lower_copy(key);
    const std::string address = current_address();
    if (key.size() != 66 || address.size() <= 25) return {};
    return other_host_paymails(load_payname_list(), key, address);
}
