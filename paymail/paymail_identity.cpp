#include "paymail/paymail_identity.h"

#include "core/service_settings.h"
#include "paymail/paymail_registry.h"
#include "wallet/hd_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_registry.h"

#include <mutex>

namespace {

std::string last_claim_key;  // guarded by claim_key_mutex
std::mutex claim_key_mutex;

}  // namespace

std::string ordinals_address() {
    if (!tw_vorn.hd) return {};
    std::string priv, pub, address;
    bool ok = derive_account_key(5, tw_vorn.recv[5], priv, pub, address);
    wipe_string(priv);
    return ok ? address : std::string();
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
