// What the wallet engine's status job, connect and key refresh call of the paymail code. The paymail
// code sits above the wallet, so it hands these functions over once at start-up, before any worker
// runs (install_paymail_calls in paymail/paymail_startup.h); until then each does nothing (and
// ordinals_address and set_avatar answer an empty text). Each keeps the locking contract of the
// paymail function it stands for (paymail/paymail_identity.h, paymail_status.h, paymail_registry.h).
#pragma once

#include <string>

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
};

// Replaces the calls in use. Start-up only.
void set_paymail_calls(const PaymailCalls& calls);
// The calls in use.
const PaymailCalls& paymail_calls();
