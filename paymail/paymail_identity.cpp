#include "paymail/paymail_identity.h"

#include "core/service_settings.h"
#include "paymail/paymail_registry.h"
#include "paymail/role_reply.h"
#include "wallet/hd_keys.h"
#include "wallet/http_client.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_registry.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace {

std::string last_claim_key;  // guarded by claim_key_mutex
std::mutex claim_key_mutex;
std::string stored_host_role;  // guarded by paymail_registry_mutex

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::string ordinals_address() {
    if (!tw_vorn.hd) return {};
    std::string priv, pub, address;
    bool ok = derive_account_key(5, tw_vorn.recv[5], priv, pub, address);
    wipe_string(priv);
    return ok ? address : std::string();
}

std::string normalize_paymail_name(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == '@' || text[b] == '$' || text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
    std::string name = text.substr(b, e - b);
    name = name.substr(0, name.find('@'));
    std::string out;
    for (char c : lower_ascii(name))
        if (c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) out += c;
    return out;
}

void sync_paymail_alias(bool) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    if (!tw_vorn.hd || tw_vorn.identity_pub.empty()) return;
    std::string name = normalize_paymail_name(tw_vorn.paymail);
    // The local paymail registry would name an identity without an alias; it records none yet.
    if (name.empty()) return;
    tw_vorn.paymail = name;
    rename_wallet_to_paymail(tw_vorn.bound_wallet_id);
}

std::string set_avatar(const std::string&) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    if (tw_vorn.identity_pub.empty()) return "no identity pubkey";
    // The paymail registry file is not kept yet, so there is nothing to update.
    std::lock_guard<std::mutex> registry(paymail_registry_mutex);
    return {};
}

std::string claim_paymail(const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string&) {
    return "paymail claims are not available yet.";
}

void reclaim_if_changed(const std::string& alias, const std::string& identity_pub, const std::string& address,
                        const std::string& avatar, const std::string& ord_address) {
    if (alias.empty() || identity_pub.empty()) return;
    const std::string key = alias + "|" + address + "|" + ord_address + "|" + avatar + "|qk1";
    {
        std::lock_guard<std::mutex> lock(claim_key_mutex);
        if (key == last_claim_key) return;
    }
    if (!claim_paymail(alias, identity_pub, address, avatar, ord_address).empty()) return;
    std::lock_guard<std::mutex> lock(claim_key_mutex);
    last_claim_key = key;
}

void set_host_role(const std::string& role) {
    std::lock_guard<std::mutex> lock(paymail_registry_mutex);
    stored_host_role = role;
}

std::string host_role() {
    std::lock_guard<std::mutex> lock(paymail_registry_mutex);
    return stored_host_role;
}

void refresh_paymail_role() {
    std::string key;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        if (!tw_vorn_has_key() || tw_vorn.identity_pub.empty()) return;
        key = lower_ascii(tw_vorn.identity_pub);
    }
    std::string body, error;
    if (!http_get("https://" + house_host + "/api/paymail/quota/" + key, body, error, 8, false)) return;
    std::string role;
    if (read_paymail_role(body, role)) set_host_role(role);
}
