// Statements signed with the identity key that keep the house service informed of what the identity
// owns: the identity claim of one alias, and the Skrit toll record of every registry name. Both are
// POSTed as compact JSON to "https://" + house_host + "/api/paymail/claim".
// Network work runs without wallet_mutex (signing and key derivation take it themselves).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// What one claim or toll record states. The toll members are used when `toll` is set.
struct ClaimFields {
    std::string alias;        // normalised alias, or the registry name of a toll record
    std::string pubkey;       // identity key, lower-case hex
    std::string address;
    std::string avatar;
    std::string ord_address;
    std::string qk_pub, qk_address;  // both or neither
    bool toll = false;
    std::string skrit_address, toll_address;
    int64_t skrit_min = 0;
    int64_t ts = 0;           // seconds since 1970
};

// Pure helpers.
// The non-empty string "error" of a JSON object reply; empty otherwise.
std::string reply_error_field(const std::string& body);
// The signed text: "TW-PAYMAIL-CLAIM|" and the fields joined by "|", ending with the time stamp.
std::string claim_message(const ClaimFields& fields);
// The PaymailClaim JSON with its signature, compact, keys in order; empty when a text is not UTF-8.
std::string claim_body(const ClaimFields& fields, const std::string& sig);

// The content key of the last claim the house accepted. Guarded by last_claim_mutex, which is held
// only while the key is compared, stored or emptied.
inline std::mutex last_claim_mutex;
inline std::string last_claim_key;

// Claims the alias for the identity. Empty on success; else "need alias and pubkey", the signing
// error (or "could not sign paymail claim"), "identity pubkey mismatch", the house's "error" text,
// the POST's error, or "paymail host refused" (also without a house service, when nothing is
// signed or sent). Any worker; caller holds no wallet_mutex.
std::string claim_paymail(const std::string& alias, const std::string& identity_pub, const std::string& address,
                          const std::string& avatar, const std::string& ord_address);

// Claims again when alias, address, ordinals address or avatar changed since the last accepted claim
// (key alias|address|ord|avatar|qk1). Nothing for an empty alias or key. Failures are silent.
void reclaim_if_changed(const std::string& alias, const std::string& identity_pub, const std::string& address,
                        const std::string& avatar, const std::string& ord_address);

// Publishes the toll record (Skrit and toll addresses, `min_sats` clamped at 0) for every registry
// name of the identity. Empty on success; "error: " and a sentence otherwise. When names failed, the
// sentence names each failed name with its error; "error: paymail host refused" without a house
// service. Any worker; caller holds no wallet_mutex.
std::string tw_vorn_publish_skrit_record(int64_t min_sats);
