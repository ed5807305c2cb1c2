// Paying a paymail at another host: SRV discovery, the "/.well-known/bsvalias" capability document,
// then a P2P or a basic payment destination (always asked for 1 satoshi), with the P2P notice
// registered when the host wants the transaction. Recipients at the house domain, bare handles and
// 1-addresses go to tw_vorn_resolve_handle. Everything runs on the caller's (worker) thread and keeps
// no state; lookups return an empty address and an error sentence on failure, and never throw.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// 3 to 253 characters of ASCII letters, digits, "-" and "."; at least one "."; no "." first or last;
// no "..".
bool is_paymail_domain(const std::string& text);
// 1 to 64 characters of ASCII letters, digits, "+", "-", "." and "_".
bool is_paymail_alias(const std::string& text);

// One answer record of an SRV query, as the platform's resolver lists it.
struct SrvRecord {
    uint16_t type = 0;  // 33 for SRV
    bool has_target = false;
    std::string target;
    uint16_t priority = 0, weight = 0, port = 0;
};
// The SRV target to use: records of type SRV with a target on port 443 whose priority is not above
// the best taken so far (from 65535); the target without trailing dots, lower-cased, must pass
// is_paymail_domain. Among equal priorities the later record wins; weights are ignored. Empty when
// none qualifies.
std::string pick_bsvalias_srv_target(const std::vector<SrvRecord>& records);
// SRV "_bsvalias._tcp." + domain through dnsapi.dll loaded for the call (platform file); empty when
// the library, the query or every record fails. The native build has no resolver and answers empty.
std::string bsvalias_srv_lookup(const std::string& domain);

// "{alias}" and "{domain.tld}" replaced everywhere, each search starting again at the front.
std::string fill_capability_template(const std::string& url_template, const std::string& alias,
                                     const std::string& domain);
// The URL begins "https://" and its authority (up to the first "/") holds no "@" and equals the host
// exactly (so a port never matches).
bool capability_url_on_host(const std::string& url, const std::string& host);
// The filled-in URL of a capability whose value is a string, when it lies on the SRV host or on the
// paymail domain; empty otherwise.
std::string capability_url(const nlohmann::json& capabilities, const std::string& key, const std::string& alias,
                           const std::string& domain, const std::string& srv_host);

struct PaymailOutput {
    std::string address;
    int64_t sats = 0;
};
// A destination reply: "outputs" (1 to 20 P2PKH outputs of at least 1 sat totalling `amount`), else
// "output" (one P2PKH script), else "address" (one P2PKH address); the last two stand for `amount`.
// False with "that paymail host did not return a payment address", "that paymail host asked for too
// many outputs" or "that paymail host returned a different amount".
bool parse_p2p_destination(const std::string& reply, int64_t amount, std::vector<PaymailOutput>& outputs,
                           std::string& error);

// The address to pay alias@domain (both already of the paymail grammar); `sender` is the paying
// identity's paymail (may be empty) for the basic request and the P2P notice. Errors: "could not
// resolve <alias>@<domain>", the parse_p2p_destination sentences, "that paymail host asked for more
// than one output".
std::string resolve_paymail_destination(const std::string& alias, const std::string& domain, const std::string& sender,
                                        std::string& error);

// The entry for callers: a paymail at another host through bsvalias (no lock taken); a handle, a
// house paymail or a 1-address through tw_vorn_resolve_handle under wallet_mutex (released for the
// network). Errors besides those above: "enter a handle, paymail, or 1-address.", "could not resolve
// that paymail", "no Vorn wallet. Create first.". Any worker; the caller holds no wallet_mutex.
std::string tw_vorn_resolve_recipient(const std::string& recipient, const std::string& sender, std::string& error);
