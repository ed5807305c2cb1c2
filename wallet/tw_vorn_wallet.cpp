/*
 * Fills `tw_vorn` from the bound wallet's file. The text is parsed, unwrapped if it is an
 * envelope, and passed to the reader for its layout: a string "mnemonic" selects the HD reader,
 * anything else the legacy one. The readers write straight into `tw_vorn`, so the old file fields
 * are reset before them and the key is dropped again if they fail. `tw_vorn_has_key` turns true
 * only through a filled key and address, and that is what makes later calls return early.
 */
#include "wallet/tw_vorn_wallet.h"

#include "core/json_read.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/coin_snapshots.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_registry.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Clears what the previous file may have left, since the readers set a field only when its key is
// present. The binding and the current key are not touched here; the key is replaced by a reader
// or removed by `drop_current_key`.
void reset_file_fields() {
    tw_vorn.hd = false;
    tw_vorn.backup = false;
    wipe_string(tw_vorn.mnemonic);
    tw_vorn.identity.clear();
    tw_vorn.identity_pub.clear();
    tw_vorn.paymail.clear();
    tw_vorn.ord_avatar.clear();
    wipe_derivation_caches();
    tw_vorn.owned_ordinals.clear();
    tw_vorn.wallet_contacts.clear();
    tw_vorn.recv.fill(0);
}

// Makes `tw_vorn_has_key` false again, so the next call tries the file anew.
void drop_current_key() {
    wipe_string(tw_vorn.priv);
    tw_vorn.pub.clear();
    tw_vorn.address.clear();
}

// A key index of the file: an integer that fits 32 bits unsigned; anything else is passed over.
bool index_number(const nlohmann::json& number, uint32_t& out) {
    return number.is_number_integer() && json_number_as(number, out);
}

// Fields both layouts share. Throws nlohmann::json::type_error for a value of another type.
void read_shared_fields(const nlohmann::json& doc) {
    auto paymail = doc.find("paymail");
    if (paymail != doc.end() && paymail->is_string()) tw_vorn.paymail = paymail->get<std::string>();
    auto avatar = doc.find("ord_avatar");
    if (avatar != doc.end() && avatar->is_string()) tw_vorn.ord_avatar = avatar->get<std::string>();
    auto owned = doc.find("ord_owned");
    if (owned != doc.end() && owned->is_array()) {
        // Items that are not objects or have no origin are skipped without failing the load, but a
        // text field of the wrong type throws and fails all of it.
        for (const auto& item : *owned) {
            if (!item.is_object()) continue;
            OwnedOrdinal o;
            init_owned_ordinal(o);
            o.origin = item.value("origin", std::string());
            o.txid = item.value("txid", std::string());
            o.vout = read_key<int32_t>(item, "vout", 0, nullptr);
            o.type = item.value("type", std::string());
            o.address = item.value("address", std::string());
            o.name = item.value("name", std::string());
            o.icon = item.value("icon", std::string());
            o.amt = item.value("amt", std::string());
            o.dec = item.value("dec", std::string());
            o.token_id = item.value("token_id", std::string());
            o.hidden = item.value("hidden", false);
            o.created = item.value("created", true);
            if (!o.origin.empty()) tw_vorn.owned_ordinals.push_back(std::move(o));
        }
    }
    load_wallet_contacts(doc);
}

bool read_hd_layout(const nlohmann::json& doc) {
    tw_vorn.mnemonic = doc["mnemonic"].get<std::string>();
    // The phrase must already be in `tw_vorn` here, because the check takes no argument. A bad
    // phrase stops the load before any key is derived.
    if (!check_mnemonic()) return false;
    tw_vorn.hd = true;
    tw_vorn.backup = doc.value("backup", false);
    auto recv = doc.find("recv");
    if (recv != doc.end() && recv->is_array()) {
        // Missing entries keep the 0 set by the reset, and entries past the sixth are ignored.
        for (size_t i = 0; i < 6 && i < recv->size(); ++i)
            index_number((*recv)[i], tw_vorn.recv[i]);
    }
    tw_vorn.show = tw_vorn.recv[1];
    auto show = doc.find("show");
    uint32_t shown = 0;
    // With recv[1] = 7, a stored "show" of 9 becomes 7, a stored 3 stays 3, and a missing or
    // unusable one leaves the 7 set above.
    if (show != doc.end() && index_number(*show, shown)) tw_vorn.show = std::min(shown, tw_vorn.recv[1]);
    read_shared_fields(doc);
    // Derivation comes last, once the phrase and the counters are in place.
    return apply_hd_keys();
}

// Only the private key is required: a missing public key is computed from it, and a missing
// address from the public key. Stored values are taken as they are, without being compared with
// the private key.
bool read_legacy_layout(const nlohmann::json& doc) {
    if (!doc.is_object()) return false;
    // The early return of the load also needs an address, so a private key may still be present
    // here; it is wiped before the assignment can release its buffer.
    wipe_string(tw_vorn.priv);
    tw_vorn.priv = doc.value("priv", std::string());
    tw_vorn.pub = doc.value("pub", std::string());
    tw_vorn.address = doc.value("address", std::string());
    read_shared_fields(doc);
    if (tw_vorn.priv.size() != 64) return false;
    if (tw_vorn.pub.empty() && !pubkey_from_priv(tw_vorn.priv, tw_vorn.pub)) return false;
    if (tw_vorn.address.empty()) tw_vorn.address = address_from_pubkey(tw_vorn.pub);
    return !tw_vorn.address.empty();
}

}  // namespace

bool tw_vorn_load_wallet() {
    if (tw_vorn_has_key()) return true;
    if (tw_vorn.bound_wallet_id.empty()) return false;
    const std::string path = wallet_file_path(tw_vorn.bound_wallet_id);
    // A ".seal" beside the file marks it locked by Vorn, whatever the file itself holds.
    if (path.empty() || path_exists(path + ".seal")) return false;
    std::string text;
    if (!read_file_text(path, text)) return false;

    // With exceptions off, broken JSON comes back as a discarded value, which `ok` picks up.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    bool plain = false;
    bool ok = !doc.is_discarded();
    if (ok && has_lock_marker(doc, "TW-REST1")) {
        std::string inner;
        ok = open_rest_envelope(doc, inner);
        if (ok) {
            doc = nlohmann::json::parse(inner, nullptr, false);
            ok = !doc.is_discarded();
        }
        // Wiped whether or not the inner text parsed, since it may hold the phrase or key.
        wipe_string(inner);
    } else if (ok && !has_lock_marker(doc, "TW-LOCK1")) {
        plain = true;
    }
    // A passphrase-locked wallet is Vorn's to open.
    ok = ok && !has_lock_marker(doc, "TW-LOCK1");
    // Up to here `tw_vorn` has not been changed, so this exit needs to clean only the local
    // copies.
    if (!ok) {
        wipe_string(text);
        wipe_json(doc);
        return false;
    }

    reset_file_fields();
    try {
        auto mnemonic = doc.is_object() ? doc.find("mnemonic") : doc.end();
        ok = doc.is_object() && mnemonic != doc.end() && mnemonic->is_string() ? read_hd_layout(doc)
                                                                                : read_legacy_layout(doc);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    wipe_json(doc);
    if (!ok) {
        // A legacy file with an address but a private key of 10 characters has filled both fields
        // by now; without this step the next call would report it as loaded.
        drop_current_key();
        wipe_string(tw_vorn.mnemonic);
        wipe_derivation_caches();
        wipe_string(text);
        return false;
    }

    load_spent_outpoints();
    // The first meeting with a plain file wraps it, text unchanged; a failure leaves it plain.
    if (plain) save_rest_envelope(path, text);
    wipe_string(text);
    return true;
}
