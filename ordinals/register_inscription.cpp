/*
 * Enters an output the wallet made into its ordinal records. register_inscription caches body and
 * name first, then either fills gaps in the owned ordinal with that key or appends a new one; a
 * call that finds nothing to fill skips the save.
 */
#include "ordinals/register_inscription.h"

#include "ordinals/ord_cache.h"
#include "ordinals/owned_ordinals.h"
#include "wallet/hd_keys.h"
#include "wallet/outpoints.h"
#include "wallet/wallet_files.h"

namespace {

// The ordinals address at the wallet's current receive counter of account 5'; empty when it cannot
// be derived. The private key is wiped at once.
std::string current_ordinals_address() {
    if (!tw_vorn.hd || tw_vorn.mnemonic.empty()) return {};
    std::string priv, pub, address;
    // The counter is read, not advanced: with recv[5] at 3 the path is m/44'/236'/5'/0/3 on every
    // call.
    const KeyPath path{44 | hardened_index, 236 | hardened_index, 5 | hardened_index, 0, tw_vorn.recv[5]};
    if (!derive_key_path(path, priv, pub, address)) address.clear();
    wipe_string(priv);
    return address;
}

// True only when the field really changed, which decides whether the wallet is saved.
bool fill_if_empty(std::string& field, const std::string& value) {
    if (!field.empty() || value.empty()) return false;
    field = value;
    return true;
}

}  // namespace

void register_inscription(const std::string& txid, const std::string& content_type, const std::string& name,
                          const Bytes* body, const std::string& icon, int32_t vout) {
    if (!is_hex64(txid) || vout < 0) return;
    const std::string key = txid + "_" + std::to_string(vout);
    if (body && !body->empty()) write_ord_cache(key, content_type, *body);
    if (!name.empty()) write_ord_cache_name(key, name);

    if (OwnedOrdinal* item = find_owned_ordinal(key)) {
        bool changed = fill_if_empty(item->type, content_type);
        // The call stands left of the || so that it runs even when the type was already filled;
        // the other order would skip it.
        changed = fill_if_empty(item->name, name) || changed;
        changed = fill_if_empty(item->icon, icon) || changed;
        if (changed) save_wallet();
        return;
    }
    OwnedOrdinal record;
    record.origin = key;
    record.txid = txid;
    record.vout = vout;
    record.type = content_type;
    record.address = current_ordinals_address();
    record.name = name;
    record.icon = icon;
    add_owned_ordinal(record);
    save_wallet();
}
