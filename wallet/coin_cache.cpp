/*
 * Keeps the wallet's known coins current between explorer answers. update_coin_cache merges a
 * fetched list with earlier coins and own pending change. After a send, after_send_bookkeeping
 * marks the inputs spent, removes them from cache and pending change, and records own outputs as
 * new change. These steps share coin_cache, pending_change and the last-send fields without taking
 * a lock themselves; one form of adopt_tx_change releases the lock it is given while it waits for
 * the network.
 */
#include "wallet/coin_cache.h"

#include "core/service_settings.h"
#include "wallet/chain_replies.h"
#include "wallet/coin_snapshots.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_files.h"

#include <cmath>

namespace {

using nlohmann::json;
using clock_type = std::chrono::steady_clock;

// The pointer leads into coin_cache, so look the entry up again after entries are added or
// removed.
CoinCacheEntry* find_entry(const std::string& address) {
    for (auto& entry : coin_cache)
        if (entry.address == address) return &entry;
    return nullptr;
}

bool listed(const std::vector<TwVornCoin>& coins, const std::string& txid, int32_t vout) {
    for (const auto& c : coins)
        if (same_outpoint(c.txid, c.vout, txid, vout)) return true;
    return false;
}

bool is_pending(const std::string& txid, int32_t vout) {
    for (const auto& row : pending_change)
        if (same_outpoint(row.txid, row.vout, txid, vout)) return true;
    return false;
}

// The 20-byte hash of a 25-byte P2PKH locking script.
bool p2pkh_hash(const Bytes& script, Hash160& hash) {
    // The fixed bytes are DUP, HASH160 and a push of 20 before the hash, then EQUALVERIFY and
    // CHECKSIG. The hash is bytes 3 to 22, and on a mismatch the output is left untouched.
    if (script.size() != 25 || script[0] != 0x76 || script[1] != 0xA9 || script[2] != 0x14 || script[23] != 0x88 ||
        script[24] != 0xAC)
        return false;
    std::copy(script.begin() + 3, script.begin() + 23, hash.begin());
    return true;
}

// The outputs of the transaction, from "/tx/<id>" or, when that fails or is not JSON,
// "/tx/<id>/decoded" (25 s each). Network only.
bool fetch_tx_outputs(const std::string& txid, std::vector<TxOutputRow>& rows) {
    rows.clear();
    for (const std::string& path : {"/tx/" + txid, "/tx/" + txid + "/decoded"}) {
        std::string body, error;
        if (!http_get(woc_base + path, body, error, 25, false)) continue;
        const TxReply reply = read_tx_outputs(body, rows);
        // Only a failed request or a body that is not JSON moves on to the second path. JSON of
        // another shape ends the search with false.
        if (reply == TxReply::not_json) continue;
        return reply == TxReply::read;
    }
    return false;
}

// The rows to own addresses become pending change. Caller holds wallet_mutex.
bool adopt_tx_outputs(const std::string& txid, const std::vector<TxOutputRow>& rows) {
    bool added = false;
    for (const TxOutputRow& out : rows) {
        for (const auto& address : out.addresses) {
            PendingChange row;
            if (!key_for_address(address, row.private_key, row.public_key, row.hash160)) continue;
            if (is_locally_spent(txid, out.index) || is_pending(txid, out.index)) {
                // key_for_address has already filled in the private key, so it is wiped before the
                // unused row is dropped.
                wipe_string(row.private_key);
                continue;
            }
            row.txid = txid;
            row.vout = out.index;
            row.sats = out.sats;
            row.height = 0;
            pending_change.push_back(std::move(row));
            added = true;
        }
    }
    // False also when the own outputs were all pending or spent already, so it does not prove that
    // the transaction pays nothing to this wallet.
    return added;
}

}  // namespace

void update_coin_cache(const std::string& address, const std::vector<TwVornCoin>& coins, bool ok, bool keep_previous,
                       bool filtered, int64_t reported_balance) {
    CoinCacheEntry* entry = find_entry(address);
    const auto now = clock_type::now();
    if (!ok) {
        // A failed fetch leaves the known coins and their time alone, so the entry goes on ageing
        // instead of looking new.
        if (entry) return;
        // With no earlier entry the failure itself is recorded: coin_cache_get then returns true
        // with ok false.
        coin_cache.push_back(CoinCacheEntry{address, coins, now, false, false, -1});
        return;
    }
    // The fetched coins go in first, so where an outpoint is also known from before, the fetched
    // record is the one kept.
    std::vector<TwVornCoin> merged = coins;
    if (keep_previous && entry)
        for (const auto& c : entry->coins)
            if (!is_locally_spent(c.txid, c.vout) && !listed(merged, c.txid, c.vout)) merged.push_back(c);
    Hash160 hash{};
    // Change the explorer does not list yet is added back here, or it would vanish from the
    // balance with each fetch. An address that yields no hash gets none.
    if (address_hash160(address, hash))
        for (const auto& row : pending_change)
            if (row.hash160 == hash && !is_locally_spent(row.txid, row.vout) && !listed(merged, row.txid, row.vout))
                merged.push_back(TwVornCoin{row.txid, row.vout, row.sats, 0});
    if (!entry) {
        coin_cache.push_back(CoinCacheEntry{address, {}, now, true, filtered, reported_balance});
        entry = &coin_cache.back();
    } else if (reported_balance >= 0) {
        // A negative figure means none was supplied: with 5000 stored and -1 passed, 5000 stays.
        entry->reported_balance = reported_balance;
    }
    entry->coins = std::move(merged);
    entry->fetched_at = now;
    entry->ok = true;
    entry->filtered = filtered;
}

bool coin_cache_fresh(const std::string& address) {
    const CoinCacheEntry* entry = find_entry(address);
    // Age alone is not enough. Adding a coin or purging clears filtered, so the entry stops being
    // fresh at once, even within the 8 seconds.
    return entry && entry->ok && entry->filtered && clock_type::now() - entry->fetched_at < std::chrono::seconds(8);
}

bool coin_cache_get(const std::string& address, std::vector<TwVornCoin>& coins, bool& ok) {
    coins.clear();
    ok = false;
    const CoinCacheEntry* entry = find_entry(address);
    if (!entry) return false;
    coins = entry->coins;
    ok = entry->ok;
    return true;
}

void cache_add_coin(const std::string& address, const TwVornCoin& coin) {
    if (address.empty() || !is_hex64(coin.txid)) return;
    CoinCacheEntry* entry = find_entry(address);
    if (!entry) {
        // Marked ok so that the coin can be used right away, but not filtered, as no full list
        // stands behind it.
        coin_cache.push_back(CoinCacheEntry{address, {coin}, clock_type::now(), true, false, -1});
        return;
    }
    if (!listed(entry->coins, coin.txid, coin.vout)) entry->coins.push_back(coin);
    entry->fetched_at = clock_type::now();
    entry->ok = true;
    // Outweighs the renewed time above: the entry has a recent date yet does not pass
    // coin_cache_fresh.
    entry->filtered = false;
}

void purge_spent_from_cache() {
    for (auto& entry : coin_cache) {
        std::erase_if(entry.coins, [](const TwVornCoin& c) { return is_locally_spent(c.txid, c.vout); });
        // Reset on every entry, also where nothing was removed, so no address counts as fresh
        // after a purge.
        entry.filtered = false;
    }
}

bool is_last_send_txid(const std::string& txid) {
    if (last_send_txid.empty() || clock_type::now() - last_send_at >= std::chrono::seconds(20)) return false;
    // The same output index on both sides leaves the txids to decide.
    return same_outpoint(last_send_txid, 0, txid, 0);
}

void after_send_bookkeeping(const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                            const std::string& txid, const Hash160* change_hash) {
    // Comes before the list is changed, because the whole list is saved again at the end.
    load_pending_change();
    if (is_hex64(txid)) {
        last_send_txid = txid;
        last_send_at = clock_type::now();
    }
    // Must precede the purge and the loop below, since both ask is_locally_spent which coins to
    // drop.
    mark_spent_inputs(inputs);
    purge_spent_from_cache();
    for (auto it = pending_change.begin(); it != pending_change.end();) {
        if (is_locally_spent(it->txid, it->vout)) {
            // Done while the row still exists; erase then returns the next position, so only the
            // other branch steps forward.
            destroy_pending_change(*it);
            it = pending_change.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t j = 0; j < outputs.size(); ++j) {
        Hash160 hash{};
        // The position in outputs becomes the output index, so the list must be in the order of
        // the transaction sent.
        const int32_t vout = static_cast<int32_t>(j);
        if (outputs[j].value <= 0 || !p2pkh_hash(outputs[j].locking_script, hash)) continue;
        if (!is_own_hash160(hash, inputs, change_hash) || is_pending(txid, vout)) continue;
        PendingChange row;
        row.txid = txid;
        row.vout = vout;
        row.sats = outputs[j].value;
        row.height = 0;
        row.hash160 = hash;
        // Change returning to an input's address takes that input's keys. If no input with this
        // hash carries a private key, the pair in tw_vorn is used.
        const TwVornUtxo* source = nullptr;
        for (const auto& input : inputs)
            if (input.hash160 == hash && !input.private_key.empty()) {
                source = &input;
                break;
            }
        row.private_key = source ? source->private_key : tw_vorn.priv;
        row.public_key = source ? source->public_key : tw_vorn.pub;
        pending_change.push_back(std::move(row));
        // Cached after the purge, so the change is available before the explorer reports it.
        cache_add_coin(address_for_hash160(hash), TwVornCoin{txid, vout, outputs[j].value, 0});
    }
    save_pending_change();
}

int64_t vout_amount_sats(const json& vout) {
    auto sats = vout.find("satoshis");
    // Returned as it stands, even when zero or negative; read_tx_outputs drops such amounts.
    if (sats != vout.end() && sats->is_number_integer()) return sats->get<int64_t>();
    if (sats != vout.end() && sats->is_number_float()) {
        const double d = sats->get<double>();
        // The limit lies just under the largest 64-bit value, so the rounding cannot overflow.
        return d >= 0 && d < 9.2e18 ? std::llround(d) : -1;
    }
    auto value = vout.find("value");
    if (value == vout.end() || !value->is_number()) return -1;
    // The explorer's "value" is always in BSV, whatever its size.
    const double bsv = value->get<double>();
    // Rounding matters because decimal fractions are inexact in binary: a product of 12344.999999
    // must give 12345, not 12344. The cap of 21 million coins is 2.1e15 satoshis, well within 64
    // bits.
    return bsv >= 0 && bsv <= 21e6 ? std::llround(bsv * 1e8) : -1;
}

bool adopt_tx_change(const std::string& txid) {
    if (!is_hex64(txid)) return false;
    std::vector<TxOutputRow> rows;
    return fetch_tx_outputs(txid, rows) && adopt_tx_outputs(txid, rows);
}

bool adopt_tx_change(const std::string& txid, WalletLock& lock) {
    if (!is_hex64(txid)) return false;
    // Taken before the lock is released, to notice a change of wallet during the wait.
    const std::string key = wallet_cache_key();
    std::vector<TxOutputRow> rows;
    // Two requests of 25 seconds each may follow, and other threads can use the wallet meanwhile.
    // The lock is held again on return.
    lock.unlock();
    const bool fetched = fetch_tx_outputs(txid, rows);
    lock.lock();
    // Another wallet meanwhile: these outputs are not its change.
    if (!fetched || !tw_vorn_load_wallet() || wallet_cache_key() != key) return false;
    // The rows come from the reply alone, so they survive the gap. Ownership and spent state are
    // checked only now, under the lock.
    return adopt_tx_outputs(txid, rows);
}
