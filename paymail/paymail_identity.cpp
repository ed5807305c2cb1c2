#include "paymail/paymail_identity.h"

#include "core/service_settings.h"
#include "paymail/paymail_registry.h"
#include "wallet/hd_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_registry.h"

#include <mutex>

std::string ordinals_address() {
    if (!tw_vorn.hd) return {};
    std::string priv, pub, address;
    bool ok = derive_account_key(5, tw_vorn.recv[5], priv, pub, address);
    wipe_string(priv);
    return ok ? address : std::string();
}

std::string house_paymail_of_alias(const std::string& alias) {
    return alias.empty() || house_host.empty() ? std::string() : alias + "@" + house_host;
}

void sync_paymail_alias(bool emit) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    if (!tw_vorn.hd || tw_vorn.identity_pub.empty()) return;
    tw_vorn.paymail = normalize_alias(tw_vorn.paymail);
    const bool adopted = tw_vorn.paymail.empty();
    if (adopted) tw_vorn.paymail = name_for_pubkey(tw_vorn.identity_pub);
    if (tw_vorn.paymail.empty()) return;
    claim_paymail_name(tw_vorn.paymail, tw_vorn.identity_pub, tw_vorn.address);
    // The wallet registry is shared with the companion: rewrite it only when the name differs. One
    // registry lock covers the read and the rename, so a busy companion costs one bounded wait.
    {
        WalletRegistryLock registry;
        for (const auto& [id, name] : list_wallets())
            if (id == tw_vorn.bound_wallet_id && name != tw_vorn.paymail) rename_wallet_to_paymail(id);
    }
    if (!adopted) return;
    save_wallet();
    if (emit) emit_wallet_event("[TW-VORN]", "paymail", house_paymail_of_alias(tw_vorn.paymail));
}
