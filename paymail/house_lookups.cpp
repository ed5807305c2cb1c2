/*
 * Turns a typed recipient into an address in two stages, so that the network part can run without
 * wallet_mutex. The local stage answers, reports an error, or hands back a handle in
 * remote_handle; only the last leads to a request to the house and, if that fails, to the loopback
 * endpoint. tw_vorn_resolve_handle joins the stages and gives up the caller's lock between them.
 * The role refresh works alike: it copies the key under the lock and asks the house after
 * releasing it.
 */
#include "paymail/house_lookups.h"

#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "paymail/bsvalias.h"
#include "paymail/paymail_http.h"
#include "paymail/paymail_registry.h"
#include "paymail/role_reply.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_lock.h"

#include <nlohmann/json.hpp>

namespace {

// The decoded hash is dropped; only whether the text decodes counts.
bool is_p2pkh_address(const std::string& text) {
    uint8_t hash[20];
    return !text.empty() && base58check_decode(text, hash);
}

bool is_hex_text(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The value of `key` in a house address reply; empty for a failed request, a body that does not
// parse, a reply that is not an object or a missing or invalid address.
std::string address_from_house(const std::string& url, const char* key) {
    std::string body, error;
    if (!paymail_http_get(url, body, error)) return {};
    // With exceptions turned off, a malformed body gives a discarded value, which the is_object
    // test rejects.
    nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object()) return {};
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_string()) return {};
    std::string address = it->get<std::string>();
    return is_p2pkh_address(address) ? address : std::string();
}

}  // namespace

void refresh_paymail_role() {
    if (house_host.empty()) return;
    std::string key;
    {
        // The key is copied out in this scope so that the mutex is free before the request; a slow
        // house would otherwise hold up every other user of the wallet.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        if (!tw_vorn_load_wallet()) return;
        key = lower_copy(tw_vorn.identity_pub);
    }
    // The key goes into the URL path unencoded, which hex digits allow.
    if (!is_hex_text(key)) return;
    std::string body, error;
    if (!paymail_http_get("https://" + house_host + "/api/paymail/quota/" + key, body, error)) return;
    std::string role;
    if (read_paymail_role(body, role)) set_host_role(role);
}

std::string resolve_local_recipient(const std::string& text, std::string& error, bool want_ordinals,
                                    std::string& remote_handle) {
    error.clear();
    remote_handle.clear();
    const std::string n = normalize_handle(text);
    if (n.empty()) {
        error = "enter a handle, paymail, or 1-address.";
        return {};
    }
    // Text that starts with "1" but does not decode is not refused here; it goes on as a handle.
    if (n.size() > 25 && n[0] == '1' && is_p2pkh_address(n)) return n;
    // Without "@" the whole text is the handle and the house its domain, so "ann" and "ann@" +
    // house_host take the same way from here.
    std::string handle = n, domain = house_host;
    size_t at = n.find('@');
    if (at != std::string::npos) {
        handle = n.substr(0, at);
        domain = n.substr(at + 1);
    }
    if (domain != house_host) {
        error = "use a 1-address or an @" + house_host + " paymail.";
        return {};
    }
    std::string address = want_ordinals ? ord_address_for_name(handle) : address_for_name(handle);
    if (is_p2pkh_address(address)) return address;
    // An empty result with an empty error and a filled remote_handle tells the caller to ask the
    // house.
    remote_handle = handle;
    return {};
}

std::string resolve_house_handle(const std::string& handle, bool want_ordinals, std::string& error) {
    error.clear();
    const std::string paymail = handle + "@" + house_host;
    const char* key = want_ordinals ? "ordAddress" : "address";
    // Only a handle of the paymail grammar is put into the house's path.
    if (!house_host.empty() && is_paymail_alias(handle)) {
        const std::string path = "/api/bsvalias/address/" + url_path_segment(paymail);
        std::string address = address_from_house("https://" + house_host + path, key);
        if (!address.empty()) {
            if (want_ordinals) set_ord_address(handle, address);
            return address;
        }
        // The loopback endpoint is not verified, so its answer serves this one lookup and is not kept.
        address = address_from_house("https://127.0.0.1:" + std::to_string(house_loopback_port) + path, key);
        if (!address.empty()) return address;
    }
    error = (want_ordinals ? "no ordinals address for " : "could not resolve ") + paymail;
    return {};
}

std::string tw_vorn_resolve_handle(std::unique_lock<std::recursive_mutex>& lock, const std::string& text,
                                   std::string& error, bool want_ordinals) {
    std::string remote;
    std::string result = resolve_local_recipient(text, error, want_ordinals, remote);
    // A local error leaves remote empty, so this returns with the error already set.
    if (!result.empty() || remote.empty()) return result;
    // The mutex is recursive, so this frees it only if the calling thread holds it once. Wallet
    // state read before this call may have changed by the time the lock is taken again.
    lock.unlock();
    result = resolve_house_handle(remote, want_ordinals, error);
    lock.lock();
    return result;
}
