/*
 * Builds the list of identity certificates held by the watched addresses. Candidate txids come
 * from the explorer's history of the oracle address and, while there is room, from the house host.
 * Being listed is not enough: the transaction must have an input whose public key hashes to the
 * oracle address. Its outputs are then narrowed down by value, script, owner and JSON body, and
 * those that remain become rows.
 */
#include "ordinals/identity_certificates.h"

#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "ordinals/chain_caches.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/inscription_names.h"
#include "ordinals/ord_cache.h"
#include "wallet/http_client.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/wallet_lock.h"

#include <cstring>

using nlohmann::json;

namespace {


// A failed request or unreadable JSON adds nothing and is not passed on, so the other source can
// still supply the list.
void collect_from(const std::string& url, std::vector<std::string>& list, std::unordered_set<std::string>& seen) {
    std::string body, error;
    if (!http_get(url, body, error, 12, false)) return;
    try {
        collect_cert_txids(list, seen, json::parse(body));
    } catch (const std::exception&) {
    }
}

// The name of a certificate row: the kind, with the subject's handle when it is somebody else.
std::string certificate_name(const json& body, const std::string& own_key, const std::string& secondary) {
    std::string name = certificate_kind_name(json_text(body, "kind"));
    if (name.empty()) return token_display_name(secondary);
    // Without an own key, nobody can be recognised as somebody else, so the plain kind is used.
    if (own_key.empty()) return name;
    // Lower-cased like own_key, so that hex written in another case does not make the wallet's own
    // certificate look foreign.
    const std::string subject = lower_copy(json_text(body, "subject"));
    if (subject.empty() || subject == own_key) return name;
    std::string handle = json_text(body, "subject_handle");
    // "ann@host" becomes "ann"; without an "@" the whole text stays. A handle that starts with "@"
    // becomes empty and adds no brackets.
    handle = handle.substr(0, handle.find('@'));
    if (!handle.empty()) name += " (" + handle + ")";
    return name;
}

}  // namespace

void collect_cert_txids(std::vector<std::string>& list, std::unordered_set<std::string>& seen, const json& answer) {
    if (!answer.is_object()) return;
    const json* source = nullptr;
    // An array under "txids" wins even when it is empty; "result" is looked at only when there is
    // no such array.
    if (auto t = answer.find("txids"); t != answer.end() && t->is_array()) source = &*t;
    else if (auto r = answer.find("result"); r != answer.end() && r->is_array()) source = &*r;
    if (!source) return;
    for (const json& e : *source) {
        // The limit applies to the list as a whole, so entries from an earlier source use up room
        // for the later one.
        if (list.size() >= kCertificateTxids) return;
        std::string txid;
        // When "tx_hash" is present it decides alone: if it is not a string the entry is dropped,
        // even if "txid" is filled.
        if (e.is_string()) txid = e.get<std::string>();
        else if (e.is_object()) txid = e.contains("tx_hash") ? json_text(e, "tx_hash") : json_text(e, "txid");
        txid = lower_copy(txid);
        // insert reports false for a txid already seen. Lower-casing beforehand makes two
        // spellings of one txid count as the same.
        if (is_hex64(txid) && seen.insert(txid).second) list.push_back(txid);
    }
}

// An input that spends a P2PKH output shows its public key in the script, so hashing that key
// tells which address it spent from. One matching input is enough.
bool tx_spends_from(const json& tx, const uint8_t hash20[20]) {
    if (!tx.is_object()) return false;
    auto vin = tx.find("vin");
    if (vin == tx.end() || !vin->is_array()) return false;
    for (const json& input : *vin) {
        if (!input.is_object()) continue;
        auto sig = input.find("scriptSig");
        if (sig == input.end() || !sig->is_object()) continue;
        const Bytes script = hex_decode(json_text(*sig, "hex"));
        // <signature> <public key>, nothing else
        size_t pos = 0;
        Bytes signature, pub;
        if (!read_push(script, pos, signature) || !read_push(script, pos, pub) || pos != script.size()) continue;
        // 33 bytes is a compressed public key, 65 an uncompressed one.
        if (signature.empty() || (pub.size() != 33 && pub.size() != 65)) continue;
        const Bytes h = hash160(pub);
        if (h.size() == 20 && std::memcmp(h.data(), hash20, 20) == 0) return true;
    }
    return false;
}

void scan_identity_certificates(const std::vector<std::string>& watch, std::vector<TwVornOrdRow>& rows) {
    rows.clear();
    if (watch.empty()) return;
    uint8_t oracle[20];
    // Without a valid oracle address no transaction can prove it was issued by the oracle.
    if (!base58check_decode(identity_oracle_address, oracle)) return;
    std::string own_key;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        // Copied under the lock, so that the requests below can run without it.
        own_key = lower_copy(tw_vorn.identity_pub);
    }
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    collect_from(woc_base + "/address/" + identity_oracle_address + "/unconfirmed/history?limit=12", txids, seen);
    if (txids.size() < kCertificateTxids && !house_host.empty())
        collect_from("https://" + house_host + "/oi/oracle/ident/txids?limit=12", txids, seen);
    for (const std::string& txid : txids) {
        json tx;
        if (!fetch_tx_json(txid, tx) || !tx.is_object()) continue;
        auto vout = tx.find("vout");
        if (vout == tx.end() || !vout->is_array()) continue;
        // An address history also holds transactions that merely pay the address; this keeps those
        // that spend from it.
        if (!tx_spends_from(tx, oracle)) continue;
        for (size_t i = 0; i < vout->size(); ++i) {
            const json& output = (*vout)[i];
            // The origin is built from this number, which can differ from i when the output states
            // its own "n".
            const int32_t n = explorer_output_index(output, i);
            if (explorer_output_sats(output) != 1) continue;
            const Bytes script = explorer_output_script(output);
            uint8_t hash[20];
            InscriptionEnvelope env;
            if (script.empty() || !p2pkh_inscription(script, hash, env)) continue;
            const std::string address = watch_address_for(watch, hash);
            // The look at the first byte spares images and plain text a parse that would end in an
            // exception.
            if (address.empty() || env.body.empty() || env.body[0] != '{') continue;
            json body;
            try {
                // This form of parse throws on bad JSON; the handler skips the one output and the
                // scan goes on.
                body = json::parse(env.body.begin(), env.body.end());
            } catch (const std::exception&) {
                continue;
            }
            if (!body.is_object() || json_text(body, "protocol") != "TW-Identity" || json_text(body, "type") != "id_issue")
                continue;
            TwVornOrdRow row = init_ord_row();
            row.origin = txid + "_" + std::to_string(n);
            row.txid = txid;
            row.vout = n;
            row.satoshis = 1;
            row.content_type = env.content_type.empty() ? "application/json" : env.content_type;
            row.address = address;
            row.identity = true;
            row.name = certificate_name(body, own_key, env.secondary);
            write_ord_cache(row.origin, row.content_type, env.body);
            rows.push_back(std::move(row));
        }
    }
}
