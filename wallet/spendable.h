// The coins a payment may spend: the cached coins of the receive and identity addresses (or of one
// given source address) and the change of the latest send, each with the key that unlocks it, minus
// locally spent coins, inscriptions, and every coin the companion has set aside (listings, the
// picture display, payment buttons, trade holds unless allowed, offer locks). Works on the coin
// cache only; the network is reached only through adopt_tx_change when nothing at all was found.
// The caller holds wallet_mutex for the whole call. Each companion file is read once per gathering
// and each key derived once.
#pragma once

#include "wallet/coin_state.h"
#include "wallet/reservations.h"

#include <string>
#include <unordered_set>
#include <vector>

struct GatherContext {
    bool allow_trade_held = false;
    std::unordered_set<std::string> offer_locks;  // offer_lock_key texts
    const CompanionReservations* reservations = nullptr;
    std::vector<TwVornUtxo> selection;
    std::unordered_set<std::string> selected;  // outpoint keys of the selection, for same_outpoint
    int64_t total = 0;
};

// Resets the outputs, then gathers (see the .cpp for the order). True when a coin was gathered.
// `error` stays empty unless a companion reservation or offer-lock file exists but stays unreadable:
// then nothing is gathered, the result is false and `error` names the file, and the payment must be
// refused rather than risk spending a reserved coin. `source`, when given, is a non-empty address.
// With the caller's held `lock` the pauses between re-reads of an unreadable file release it; when
// the wallet changed meanwhile the result is false with "wallet changed.".
bool gather_spendable(std::vector<TwVornUtxo>& coins, int64_t& total, std::string& error, const std::string* source,
                      bool allow_trade_held, WalletLock* lock = nullptr);
// The filter: appends the coin with its keys unless its txid is not 64 hex digits, it is locally
// spent, an inscription, reserved by the companion, offer-locked or already selected. A selected
// coin's pending_change rows are removed.
void consider_coin(GatherContext& context, const TwVornCoin& coin, const std::string& priv_hex,
                   const std::string& pub_hex, const Hash160& hash, const std::string& address);
// consider_coin for each pending row of the latest send (current key for a row without one).
void add_pending_change_coins(GatherContext& context);

// Data root + "/showloft/offer_locks_" + key + ".json" (key: bound id with letters, digits, "-" and
// "_" kept, "none" when empty); the folder is created.
std::string offer_locks_path();
// The "utxos" strings lower-cased (empty and non-strings dropped); a missing file gives none. False
// with the sentence in `error` when the file exists but stays unreadable.
bool load_offer_locks(std::vector<std::string>& keys, std::string& error, WalletLock* lock = nullptr);
// {"utxos":[keys]} indented by two spaces over the file; nothing when it cannot be opened.
void save_offer_locks(const std::vector<std::string>& keys);
// Lower-case txid, "_", decimal vout.
std::string offer_lock_key(const std::string& txid, int32_t vout);
