// What the wallet engine's status job, connect and key refresh call of the paymail code. The paymail
// code sits above the wallet, so it hands these functions over once at start-up, before any worker
// runs (install_paymail_calls in paymail/paymail_startup.h); until then each does nothing (and
// ordinals_address and set_avatar answer an empty text). Each keeps the locking contract of the
// paymail function it stands for (paymail/paymail_identity.h, paymail_status.h, paymail_registry.h).
#pragma once

#include "wallet/wallet_lock.h"

#include <string>
#include <vector>

// What resolve_handle does until the paymail code is installed: a P2PKH address as it is, any other
// text refused with "use a 1-address." (the lock is not released).
std::string resolve_p2pkh_only(WalletLock& lock, const std::string& text, std::string& error, bool want_ordinals);

struct PaymailCalls {
    void (*sync_paymail_alias)(bool emit) = [](bool) {};
    std::string (*set_avatar)(const std::string& avatar) = [](const std::string&) { return std::string(); };
    std::string (*ordinals_address)() = [] { return std::string(); };
    void (*reclaim_if_changed)(const std::string& alias, const std::string& identity_pub, const std::string& address,
                               const std::string& avatar, const std::string& ord_address) =
        [](const std::string&, const std::string&, const std::string&, const std::string&, const std::string&) {};
    void (*refresh_paymail_role)() = [] {};
    void (*emit_paymail_status)() = [] {};
    void (*set_ord_address_all)(const std::string& address) = [](const std::string&) {};
    // What an ordinal send needs: the recipient's (ordinals) address, and the identity's names
    // whose claims are renewed after the avatar ordinal left the wallet.
    std::string (*resolve_handle)(WalletLock& lock, const std::string& text, std::string& error,
                                  bool want_ordinals) = resolve_p2pkh_only;
    void (*names_for_pubkey)(const std::string& pubkey, std::vector<std::string>& names) =
        [](const std::string&, std::vector<std::string>& names) { names.clear(); };
    void (*clear_last_claim_key)() = [] {};
};

// Replaces the calls in use. Start-up only.
void set_paymail_calls(const PaymailCalls& calls);
// The calls in use.
const PaymailCalls& paymail_calls();
