/*
 * Collects the coins a payment can spend. gather_spendable loads the spent, pending, offer-lock
 * and reservation state, then offers the latest send's change and the cached coins to
 * consider_coin, the one place that filters and appends. A GatherContext carries the selection,
 * its outpoint keys and the running total through those steps. Selecting a coin also erases its
 * rows from the global pending_change, so the loops that feed coins from that list run over
 * copies.
 */
#include "wallet/spendable.h"

#include "core/data_root.h"
#include "core/text_helpers.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_snapshots.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_files.h"

#include <algorithm>
#include <cstdlib>

namespace {

using nlohmann::json;

// 64 hex digits, "_", decimal digits: the only form whose outpoint can be tested.
bool split_lock_key(const std::string& key, std::string& txid, int32_t& vout) {
    if (key.size() < 66 || key[64] != '_') return false;
    txid = key.substr(0, 64);
    // The length test above leaves at least one character here. Nine digits at most keep the value
    // at or below 999999999, inside int32_t, so atoi cannot overflow.
    const std::string digits = key.substr(65);
    if (!is_hex64(txid) || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    vout = std::atoi(digits.c_str());
    return true;
}

// The row's own keys, the current key in place of an empty one.
void pending_keys(const PendingChange& row, std::string& priv, std::string& pub) {
    priv = row.private_key.empty() ? tw_vorn.priv : row.private_key;
    pub = row.public_key.empty() ? tw_vorn.pub : row.public_key;
}

// An empty address makes consider_coin test the coin against the known inscriptions instead of
// those of one address. The local key copy is wiped because the selection holds its own.
void consider_pending(GatherContext& context, const PendingChange& row, const std::string& address) {
    std::string priv, pub;
    pending_keys(row, priv, pub);
    consider_coin(context, TwVornCoin{row.txid, row.vout, row.sats, row.height}, priv, pub, row.hash160, address);
    wipe_string(priv);
}

// First and second pass over the latest send's change.
void latest_change_pass(GatherContext& context, const std::string* source) {
    if (!source) {
        add_pending_change_coins(context);
        return;
    }
    Hash160 hash{};
    if (!address_hash160(*source, hash)) return;
    // Copied because consider_coin erases rows from pending_change; looping over the live vector
    // would leave the iterators and the hash reference dangling.
    const std::vector<PendingChange> rows = pending_change;
    for (const auto& row : rows)
        if (row.hash160 == hash && is_last_send_txid(row.txid)) consider_pending(context, row, *source);
}

// consider_coin for every coin of an ok cache entry.
void consider_entry(GatherContext& context, const std::string& address, const std::string& priv,
                    const std::string& pub, const Hash160& hash) {
    for (const auto& entry : coin_cache) {
        if (entry.address != address) continue;
        // The first entry for the address decides: when it is not ok, none of its coins are
        // offered.
        if (!entry.ok) return;
        for (const auto& coin : entry.coins) consider_coin(context, coin, priv, pub, hash, address);
        return;
    }
}

// True when the address was the source (or any address without one).
bool consider_derived(GatherContext& context, const std::string& priv, const std::string& pub,
                      const std::string& address, const std::string* source) {
    if (address.empty() || (source && address != *source)) return false;
    Hash160 hash{};
    if (!address_hash160(address, hash)) return false;
    consider_entry(context, address, priv, pub, hash);
    // Reports that the address matched, even when the cache had no coins for it, so hd_pass does
    // not look the source up a second time.
    return true;
}

void hd_pass(GatherContext& context, const std::string* source) {
    std::string priv, pub, address;
    bool source_seen = false;
    // The bound is inclusive: with recv[1] at 4, indexes 0 to 4 are tried, five keys. An index
    // that fails to derive is skipped.
    for (uint32_t i = 0; i <= tw_vorn.recv[1]; ++i) {
        if (derive_account_key(1, i, priv, pub, address)) source_seen |= consider_derived(context, priv, pub, address, source);
        wipe_string(priv);
    }
    if (derive_identity_key(priv, pub, address)) source_seen |= consider_derived(context, priv, pub, address, source);
    wipe_string(priv);
    // A source outside the receive chain (an app address) is reached through its own key; the
    // latest send's change to it, already gathered, must not hide its cached coins.
    if (source && !source_seen) {
        Hash160 hash{};
        if (key_for_address(*source, priv, pub, hash)) consider_entry(context, *source, priv, pub, hash);
        wipe_string(priv);
    }
}

}  // namespace

std::string offer_lock_key(const std::string& txid, int32_t vout) { return lower_copy(txid) + "_" + std::to_string(vout); }

std::string offer_locks_path() {
    std::string key;
    for (char c : tw_vorn.bound_wallet_id)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            key.push_back(c);
    if (key.empty()) key = "none";
    const std::string dir = data_root() + "/showloft";
    make_folders(dir);
    return dir + "/offer_locks_" + key + ".json";
}

bool load_offer_locks(std::vector<std::string>& keys, std::string& error, WalletLock* lock) {
    keys.clear();
    const bool ok = read_companion_list(offer_locks_path(), "utxos", [&](const json& list) {
        keys.clear();
        for (const auto& item : list)
            if (item.is_string() && !item.get_ref<const std::string&>().empty())
                keys.push_back(lower_copy(item.get<std::string>()));
    }, error, lock);
    if (!ok) keys.clear();
    return ok;
}

void save_offer_locks(const std::vector<std::string>& keys) {
    atomic_write_file(offer_locks_path(), json{{"utxos", keys}}.dump(2));
}

void consider_coin(GatherContext& context, const TwVornCoin& coin, const std::string& priv_hex,
                   const std::string& pub_hex, const Hash160& hash, const std::string& address) {
    if (!is_hex64(coin.txid) || is_locally_spent(coin.txid, coin.vout) || is_in_flight(coin.txid, coin.vout)) return;
    if (address.empty() ? is_known_inscription(coin) : is_address_inscription(address, coin)) return;
    if (context.reservations && companion_reserves(*context.reservations, coin.txid, coin.vout, context.allow_trade_held))
        return;
    if (context.offer_locks.count(offer_lock_key(coin.txid, coin.vout))) return;
    const std::string key = outpoint_key(coin.txid, coin.vout);
    // The same outpoint may be written with its txid in either byte order, so both spellings are
    // looked up, while only the one seen first is stored.
    const std::string reversed = reverse_txid(coin.txid);
    if (context.selected.count(key) || (!reversed.empty() && context.selected.count(outpoint_key(reversed, coin.vout))))
        return;
    // The coin now belongs to the selection, so its pending rows go. The reference arguments must
    // not point into pending_change, because hash and the keys are still read after this loop.
    for (auto it = pending_change.begin(); it != pending_change.end();) {
        if (same_outpoint(it->txid, it->vout, coin.txid, coin.vout)) {
            destroy_pending_change(*it);
            it = pending_change.erase(it);
        } else {
            ++it;
        }
    }
    TwVornUtxo utxo;
    utxo.txid = coin.txid;
    utxo.vout = coin.vout;
    utxo.satoshis = coin.value;
    utxo.height = coin.height;
    utxo.private_key = priv_hex;
    utxo.public_key = pub_hex;
    utxo.hash160 = hash;
    context.selection.push_back(std::move(utxo));
    context.selected.insert(key);
    context.total += coin.value;
}

void add_pending_change_coins(GatherContext& context) {
    const std::vector<PendingChange> rows = pending_change;
    for (const auto& row : rows)
        if (is_last_send_txid(row.txid)) consider_pending(context, row, std::string());
}

bool gather_spendable(std::vector<TwVornUtxo>& coins, int64_t& total, std::string& error, const std::string* source,
                      bool allow_trade_held, WalletLock* lock) {
    for (auto& c : coins) destroy_utxo(c);
    coins.clear();
    total = 0;
    error.clear();
    load_spent_outpoints();
    load_pending_change();

    // Taken before the two loads below, which may release the lock; comparing it afterwards shows
    // whether another wallet was loaded in between.
    const std::string wallet_key = wallet_cache_key();
    std::vector<std::string> locks;
    if (!load_offer_locks(locks, error, lock)) return false;
    CompanionReservations reservations;
    if (!load_companion_reservations(reservations, !allow_trade_held, error, lock)) return false;
    // Without a lock to release the check is skipped. A wallet that fails to load counts as
    // changed.
    if (lock && (!tw_vorn_load_wallet() || wallet_cache_key() != wallet_key)) {
        error = "wallet changed.";
        return false;
    }

    GatherContext context;
    context.allow_trade_held = allow_trade_held;
    context.reservations = &reservations;
    std::vector<std::string> kept;
    for (const auto& key : locks) {
        std::string txid;
        int32_t vout = 0;
        // A lock on a spent coin is dropped, while a key that does not split cannot be tested and
        // is kept. With three locks, one of them spent, two remain and the size difference
        // triggers the rewrite below; otherwise the file is left alone.
        if (split_lock_key(key, txid, vout) && is_locally_spent(txid, vout)) continue;
        kept.push_back(key);
    }
    if (kept.size() != locks.size()) save_offer_locks(kept);
    context.offer_locks.insert(kept.begin(), kept.end());

    // Runs before the cache passes, so a coin known both as pending change and from the cache
    // enters with the pending row's keys, and the cached copy is then refused as already selected.
    latest_change_pass(context, source);
    if (tw_vorn.hd) {
        hd_pass(context, source);
    } else {
        Hash160 hash{};
        if (address_hash160(tw_vorn.address, hash)) consider_entry(context, tw_vorn.address, tw_vorn.priv, tw_vorn.pub, hash);
    }
    // Rows selected by the first pass are gone from pending_change and their outpoints are in the
    // selected set, so running again cannot add a coin twice.
    latest_change_pass(context, source);
    if (!source && context.selection.empty()) {
        // Copies: the lock may be released while the explorer is asked.
        const std::string last_send = last_send_txid, last_broadcast = last_broadcast_txid;
        bool added = lock ? adopt_tx_change(last_send, *lock) : adopt_tx_change(last_send);
        // The last broadcast is tried only when the last send yielded nothing.
        if (!added) added = lock ? adopt_tx_change(last_broadcast, *lock) : adopt_tx_change(last_broadcast);
        if (added) add_pending_change_coins(context);
    }

    // Confirmed coins come first, then larger ones, and equals keep their gathering order.
    // Unconfirmed 500 sats, confirmed 100 and confirmed 300 come out as 300, 100, 500.
    std::stable_sort(context.selection.begin(), context.selection.end(), [](const TwVornUtxo& a, const TwVornUtxo& b) {
        const bool a_confirmed = a.height != 0, b_confirmed = b.height != 0;
        if (a_confirmed != b_confirmed) return a_confirmed;
        return a.satoshis > b.satoshis;
    });
    coins = std::move(context.selection);
    total = context.total;
    // False with an empty error means that no coin passed the filter; a failed read or a changed
    // wallet has set the text.
    return !coins.empty();
}
