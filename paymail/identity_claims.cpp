/*
 * Builds, signs and POSTs statements that tie an alias to the identity's key and addresses. A
 * ClaimFields is filled first; claim_message makes the text to sign from it and claim_body the
 * JSON that carries the values with the signature, so a new field has to be added to both. Single
 * claims and the toll-record run share sign_and_post, which does the sending. last_claim_key lets
 * reclaim_if_changed skip content the house has already accepted.
 */
#include "paymail/identity_claims.h"

#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "paymail/paymail_identity.h"
#include "paymail/paymail_registry.h"
#include "wallet/session_ops.h"
#include "wallet/http_client.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

using nlohmann::json;

namespace {

int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The QK key's public key (lower case) and address, both empty when it cannot be derived.
void qk_fields(ClaimFields& fields) {
    std::string pub, priv, address, error;
    // On failure the fields stay empty, and a claim without a toll then leaves the QK pair out of
    // both text and body.
    if (derive_qk_key(pub, priv, address, error)) {
        fields.qk_pub = lower_copy(pub);
        fields.qk_address = address;
    }
    // The derivation also hands out the private key, which is not needed here; it is wiped whether
    // or not the call succeeded.
    wipe_string(priv);
}

// Signs and POSTs one statement. Empty on success; else the failure sentence (without "error: ").
// `sign_failed` tells a signing failure apart, which ends a toll-record run.
std::string sign_and_post(ClaimFields& fields, bool& sign_failed, const char* unsigned_text,
                          const char* mismatch_text) {
    sign_failed = false;
    const std::string message = claim_message(fields);
    std::string signer, sig, error;
    if (!tw_vorn_sign_message(message, signer, sig, error)) {
        sign_failed = true;
        return error.empty() ? unsigned_text : error;
    }
    signer = lower_copy(signer);
    // The wallet could have changed since the fields were filled. A reported signer that differs
    // from the claimed key stops the statement before it is sent. The comparison is exact, so both
    // sides must be lower case.
    if (!signer.empty() && signer != fields.pubkey) {
        sign_failed = true;
        return mismatch_text;
    }
    const std::string body = claim_body(fields, sig);
    if (body.empty()) return "paymail host refused";
    std::string reply;
    if (http_post_json("https://" + house_host + "/api/paymail/claim", body, reply, error, 25, 4)) return {};
    // The house's own sentence is preferred to the POST's error. The fixed text comes last,
    // because an empty return would mean success.
    std::string field = reply_error_field(reply);
    if (!field.empty()) return field;
    return error.empty() ? "paymail host refused" : error;
}

}  // namespace

std::string reply_error_field(const std::string& body) {
    // A reply that is not JSON, such as an HTML error page, gives an empty text here and no
    // exception.
    json reply = json::parse(body, nullptr, false);
    if (!reply.is_object()) return {};
    auto it = reply.find("error");
    return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The signature covers this exact text, so field order and separators must not change. Alias
// "ann", key "02ab", address "1A", no avatar and time 1000 give
// "TW-PAYMAIL-CLAIM|ann|02ab|1A||1000"; with the ordinals address "1B" the end becomes
// "|1A||1B|1000".
std::string claim_message(const ClaimFields& f) {
    std::string m = "TW-PAYMAIL-CLAIM|" + f.alias + "|" + f.pubkey + "|" + f.address + "|" + f.avatar + "|";
    if (f.toll) {
        // A toll record writes all six of these fields, even empty ones, so each keeps its
        // position.
        m += f.ord_address + "|" + f.qk_pub + "|" + f.qk_address + "|" + f.skrit_address + "|" + f.toll_address + "|" +
             std::to_string(f.skrit_min) + "|";
    } else if (!f.qk_pub.empty() && !f.qk_address.empty()) {
        // The ordinals address is written here even when empty, which keeps the QK pair in its
        // place.
        m += f.ord_address + "|" + f.qk_pub + "|" + f.qk_address + "|";
    } else if (!f.ord_address.empty()) {
        m += f.ord_address + "|";
    }
    return m + std::to_string(f.ts);
}

std::string claim_body(const ClaimFields& f, const std::string& sig) {
    // nlohmann::json sorts object keys, so the dump is alphabetical whatever the order of
    // insertion.
    json body = {{"alias", f.alias}, {"pubkey", f.pubkey}, {"address", f.address},
                 {"avatar", f.avatar}, {"ts", f.ts},        {"sig", sig}};
    if (!f.ord_address.empty()) body["ordAddress"] = f.ord_address;
    if (!f.qk_pub.empty() && !f.qk_address.empty()) {
        body["qkPub"] = f.qk_pub;
        body["qkAddress"] = f.qk_address;
    }
    if (f.toll) {
        body["skritAddress"] = f.skrit_address;
        body["tollAddress"] = f.toll_address;
        body["skritMin"] = f.skrit_min;
    }
    // dump() throws on text that is not valid UTF-8; sign_and_post takes the empty result as a
    // refusal.
    try {
        return body.dump();
    } catch (...) {
        return {};
    }
}

std::string claim_paymail(const std::string& alias, const std::string& identity_pub, const std::string& address,
                          const std::string& avatar, const std::string& ord_address) {
    ClaimFields fields;
    fields.alias = normalize_alias(alias);
    fields.pubkey = lower_copy(identity_pub);
    if (fields.alias.empty() || fields.pubkey.empty()) return "need alias and pubkey";
    if (house_host.empty()) return "paymail host refused";  // no house service is set: nothing to sign or send
    fields.address = address;
    fields.avatar = avatar;
    fields.ord_address = ord_address;
    qk_fields(fields);
    // Taken after the key derivation, so that the stamp is close to the moment of signing.
    fields.ts = now_seconds();
    bool sign_failed = false;
    return sign_and_post(fields, sign_failed, "could not sign paymail claim", "identity pubkey mismatch");
}

void reclaim_if_changed(const std::string& alias, const std::string& identity_pub, const std::string& address,
                        const std::string& avatar, const std::string& ord_address) {
    if (alias.empty() || identity_pub.empty()) return;
    const std::string key = alias + "|" + address + "|" + ord_address + "|" + avatar + "|qk1";
    {
        std::lock_guard<std::mutex> lock(last_claim_mutex);
        if (key == last_claim_key) return;
    }
    // The mutex is not held during the request, so two workers may send the same claim twice. A
    // failed claim leaves the stored key alone, and the next call tries again.
    if (!claim_paymail(alias, identity_pub, address, avatar, ord_address).empty()) return;
    std::lock_guard<std::mutex> lock(last_claim_mutex);
    last_claim_key = key;
}

std::string tw_vorn_publish_skrit_record(int64_t min_sats) {
    if (min_sats < 0) min_sats = 0;
    // 100000000 satoshis are 1 BSV; exactly that amount is still accepted.
    if (min_sats > 100000000) return "error: the toll cannot be above 1 BSV.";
    if (!tw_vorn_is_ready()) return "error: Vorn wallet not connected.";
    if (house_host.empty()) return "error: paymail host refused";
    ClaimFields base;
    std::vector<std::string> names;
    {
        // Everything is read under one lock so that a record cannot mix the values of two wallets.
        // qk_fields may run inside it because the mutex is recursive. The scope ends before the
        // first request.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        if (!tw_vorn_load_wallet() || !tw_vorn.hd) return "error: no Vorn wallet.";
        base.pubkey = lower_copy(tw_vorn.identity_pub);
        base.address = tw_vorn.address;
        base.avatar = tw_vorn.ord_avatar;
        base.ord_address = ordinals_address();
        base.toll_address = tw_vorn_app_address_unlocked(0);
        base.skrit_address = tw_vorn_app_address_unlocked(1);
        qk_fields(base);
        names_for_pubkey(base.pubkey, names);
    }
    if (base.pubkey.empty() || base.skrit_address.empty() || base.toll_address.empty())
        return "error: this wallet has no Skrit address yet.";
    if (names.empty()) return "error: publish a paymail in Vorn first.";
    base.toll = true;
    base.skrit_min = min_sats;
    // Every name that failed is reported, so a refusal of one name is not hidden by a later success.
    std::vector<std::string> failures;
    // Each name gets its own copy with its own alias and time stamp, and therefore its own
    // signature.
    for (const std::string& name : names) {
        ClaimFields fields = base;
        fields.alias = name;
        fields.ts = now_seconds();
        bool sign_failed = false;
        std::string error =
            sign_and_post(fields, sign_failed, "could not sign the Skrit record.", "identity pubkey mismatch.");
        // Signing uses the same key for each name, so the run ends here; records the house has
        // already accepted are not withdrawn.
        if (sign_failed) return "error: " + error;
        // With one name the bare error is enough. Two names refused with "taken" end up as "error:
        // ann@<house>: taken; bob@<house>: taken".
        if (!error.empty()) failures.push_back(names.size() == 1 ? error : name + "@" + house_host + ": " + error);
    }
    if (failures.empty()) return {};
    std::string text = "error: ";
    for (size_t i = 0; i < failures.size(); ++i) text += (i ? "; " : "") + failures[i];
    return text;
}
