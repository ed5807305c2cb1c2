/*
 * Pays from the loaded wallet in up to three passes, each of which refreshes coins, gathers,
 * builds, signs and broadcasts. Every transaction tried is remembered, because one that seemed to
 * fail may still reach the chain; it is looked for before a new one is built, so that the same
 * payment does not go out twice. The wallet lock is released during some lookups, so the wallet's
 * cache key is taken at the start and compared again afterwards. A refusal that teaches something
 * about the coins leads to another pass, and other refusals end the payment.
 */
#include "wallet/payments.h"

#include "wallet/balances.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/broadcast.h"
#include "wallet/chain_lookups.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_state.h"
#include "wallet/hd_keys.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"
#include "wallet/spendable.h"
#include "wallet/split_payment.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/tx_build.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <chrono>
#include <cstdio>
#include <optional>

#ifdef _WIN32
#include <io.h>
#define qm_isatty _isatty
#define qm_fileno _fileno
#else
#include <unistd.h>
#define qm_isatty isatty
#define qm_fileno fileno
#endif

namespace {

const char* const kNoWallet = "error: no Tarrowick Vorn wallet. Use vorn create first.";
const char* const kAfterRetry = "error: broadcast failed after retry.";

// Back-dates the entries by 30 seconds instead of removing them, so their coins stay in the cache
// while their age calls for a new fetch.
void make_cache_stale() {
    const auto stale = std::chrono::steady_clock::now() - std::chrono::seconds(30);
    for (CoinCacheEntry& entry : coin_cache) entry.fetched_at = stale;
}

std::vector<TwVornUtxo> copy_coins(const std::vector<TwVornUtxo>& from) { return copy_utxos(from); }
void wipe_coins(std::vector<TwVornUtxo>& coins) { destroy_utxos(coins); }

const char* const kWalletChanged = "error: wallet changed.";

// After a refusal: a double spend marks the inputs spent so the next pass takes other coins;
// missing inputs also send the wallet to the indexer for coins the explorer does not list. False
// for any other refusal, which ends the payment with its text.
bool learn_from_refusal(const SendOutcome& outcome, const std::vector<TwVornUtxo>& inputs, WalletLock& lock) {
    switch (outcome.cause) {
        case RefusalCause::double_spend:
            mark_inputs_spent(inputs, 0);
            return true;
        case RefusalCause::missing_inputs:
            // The marks are set before the purge, which drops cached coins by them, and the
            // indexer is asked last.
            mark_spent_inputs(inputs);
            purge_spent_from_cache();
            indexer_rescue(lock);
            return true;
        case RefusalCause::none:
            break;
    }
    return false;
}

// To be asked after any step that may have released the lock, since another wallet can be loaded
// in the meantime.
bool same_wallet(const std::string& key) { return tw_vorn_load_wallet() && wallet_cache_key() == key; }

// The attempts of one payment call, and how it learns that one of them reached the chain.
struct Attempts {
    std::vector<PaymentAttempt> list;
    std::vector<int64_t> fees;  // parallel to list

    // Wipes the copied inputs on every way out of a payment, including the early returns.
    ~Attempts() {
        for (PaymentAttempt& a : list) wipe_coins(a.inputs);
    }
    // Takes the attempt over, inputs included, and adds its fee in the same step so that one index
    // serves both lists.
    void add(PaymentAttempt attempt, int64_t fee) {
        list.push_back(std::move(attempt));
        fees.push_back(fee);
    }
    // The first attempt from `from` on that the explorer shows, or -1, asked with the lock
    // released. Each txid is asked about once per call.
    int find_on_chain(WalletLock& lock, size_t from = 0) const {
        // The txids are copied out first, so the loop without the lock works on local text only.
        std::vector<std::string> txids;
        for (size_t i = from; i < list.size(); ++i) txids.push_back(list[i].txid);
        if (txids.empty()) return -1;
        lock.unlock();
        int found = -1;
        // Stops at the first hit and turns the position back into an index of list: with from at
        // 2, a hit at i = 0 gives 2. A malformed txid is passed over without a lookup.
        for (size_t i = 0; i < txids.size() && found < 0; ++i)
            if (is_hex64(txids[i]) && tx_on_chain(txids[i])) found = static_cast<int>(from + i);
        lock.lock();
        return found;
    }
};

// Success by recognition: records the send found on the chain (unless another wallet is loaded
// now) and gives its outcome. A split batch that paid only part of the amount is reported as the
// partial payment it was.
SendOutcome recognise(const Attempts& attempts, int index, int64_t amount, const Hash160& change, int64_t& fee,
                      const std::string& key) {
    const PaymentAttempt& a = attempts.list[static_cast<size_t>(index)];
    // Gives the fee of the transaction that was found, which need not be the one built last.
    fee = attempts.fees[static_cast<size_t>(index)];
    SendOutcome outcome = sent_outcome(SendStatus::confirmed, a.txid);
    // With another wallet loaded, the send must not touch that wallet's coins or its last txid, so
    // only the outcome is flagged.
    if (!same_wallet(key)) {
        outcome.wallet_changed = true;
    } else {
        last_broadcast_txid = a.txid;
        // The bookkeeping needs the spent inputs; an attempt stored without them has its change
        // adopted through the txid instead.
        if (!a.inputs.empty()) after_send_bookkeeping(a.inputs, a.outputs, a.txid, &change);
        else adopt_tx_change(a.txid);
    }
    // With 1000 sats asked for, a found attempt of 600 is reported as partial and one of 1000 as
    // sent. An attempt stored with amount 0 never counts as partial.
    if (a.amount > 0 && a.amount < amount) {
        outcome.partial = true;
        outcome.status = SendStatus::refused;
        outcome.text = "error: sent " + a.txid + " (" + std::to_string(a.amount) + " sats). The rest did not go. " +
                       "A transaction that seemed to fail reached the chain later.";
    }
    return outcome;
}

// What a payment does after one broadcast: its result when it ends here (sent, recognised on the
// chain, the wallet changed, or a refusal nothing can be learnt from), or nothing to go on with the
// next pass.
template <class OnSent, class OnFound>
std::optional<std::string> after_broadcast(const SendOutcome& outcome, const Attempts& attempts,
                                           const std::vector<TwVornUtxo>& inputs, WalletLock& lock,
                                           const std::string& key, OnSent on_sent, OnFound on_found) {
    if (outcome.sent()) return on_sent(outcome);
    if (outcome.wallet_changed || !same_wallet(key)) return std::string(kWalletChanged);
    // Asks only about the newest attempt, since the next pass looks at all of them. The attempt
    // must therefore be added before this call, or the index would wrap.
    if (int found = attempts.find_on_chain(lock, attempts.list.size() - 1); found >= 0) return on_found(found);
    // Checked a second time because find_on_chain released the lock, and the marks set next belong
    // to the wallet that paid.
    if (!same_wallet(key)) return std::string(kWalletChanged);
    if (!learn_from_refusal(outcome, inputs, lock)) return outcome.text;
    return std::nullopt;
}

}  // namespace

bool stdout_is_terminal() { return qm_isatty(qm_fileno(stdout)) != 0; }

std::string report_spend(int64_t amount, int64_t fee, const std::string& text) {
    if (text.rfind("success", 0) != 0) return text;
    // The event line is written only when the output goes to a pipe or file; a person at a
    // terminal does not see it. The 0x1F character separates tag and amount.
    if (!stdout_is_terminal()) emit_event_line(std::string("[TW-SPEND]") + '\x1f' + std::to_string(amount));
    // The balance falls by both parts: 1000 sats with a fee of 20 publishes a spend of 1020.
    publish_balance(amount + fee);
    return text;
}

std::string report_spend(int64_t amount, int64_t fee, const SendOutcome& outcome) {
    // A send recorded under another wallet is not this wallet's spend.
    if (!outcome.sent() || outcome.wallet_changed) return outcome.text;
    if (!stdout_is_terminal()) emit_event_line(std::string("[TW-SPEND]") + '\x1f' + std::to_string(amount));
    publish_balance(amount + fee);
    return outcome.text;
}

bool parse_success_txid(const std::string& text, std::string& txid) {
    txid.clear();
    if (text.rfind("success", 0) != 0) return false;
    // In "success: " followed by a txid the first blank is at position 8, so the txid starts at 9.
    size_t blank = text.find(' ');
    if (blank == std::string::npos) return false;
    txid = text.substr(blank + 1);
    while (!txid.empty() && (txid.back() == ' ' || txid.back() == '\n' || txid.back() == '\r')) txid.pop_back();
    if (is_hex64(txid)) return true;
    // A send that went but is not confirmed yet carries its notice after the txid.
    const std::string first = txid.substr(0, 64);
    // The whole text is rebuilt from the first 64 characters and must match exactly, so a txid
    // followed by any other words is refused.
    if (is_hex64(first) && text.rfind("success: ", 0) == 0 && "success: " + txid == sent_text(SendStatus::unconfirmed, first)) {
        txid = first;
        return true;
    }
    // On this path txid still holds the unrecognised text, so callers must test the return value.
    return false;
}

bool ordinals_hash160(Hash160& hash, std::string& error) {
    if (!tw_vorn.hd) {
        error = "need an HD Vorn wallet.";
        return false;
    }
    std::string priv, pub, address;
    // The ordinals address is the one at the current counter of account 5'; no derivation is tried
    // without a phrase.
    bool ok = !tw_vorn.mnemonic.empty() && derive_account_key(5, tw_vorn.recv[5], priv, pub, address);
    wipe_string(priv);
    if (!ok) {
        error = "could not derive the ordinals address.";
        return false;
    }
    if (!base58check_decode(address, hash.data())) {
        error = "ordinals address decode failed.";
        return false;
    }
    return true;
}

bool pick_change_hash(Hash160& hash, std::string& error) {
    // The current address is decoded first, so hash already holds the answer when that address is
    // not an oracle.
    if (!base58check_decode(tw_vorn.address, hash.data())) {
        error = "vorn address decode failed.";
        return false;
    }
    if (!is_house_oracle(tw_vorn.address)) return true;
    if (tw_vorn.hd && !tw_vorn.mnemonic.empty()) {
        // Otherwise the receive chain is searched from index 0, and the first address that is not
        // an oracle takes the change.
        for (uint32_t i = 0; i <= tw_vorn.recv[1]; ++i) {
            std::string priv, pub, address;
            bool ok = derive_account_key(1, i, priv, pub, address);
            wipe_string(priv);
            // The oracle test precedes the decode, so the hash is overwritten only by an address
            // that may be used.
            if (ok && !is_house_oracle(address) && base58check_decode(address, hash.data())) return true;
        }
    }
    error = "change would land on a house oracle.";
    return false;
}

std::string send_from_address(const std::string& source, const std::string& destination, int64_t amount,
                              const std::string& data) {
    WalletLock lock(wallet_mutex);
    if (!tw_vorn_load_wallet()) return kNoWallet;
    if (amount <= 0) return "error: amount must be positive.";
    Hash160 dest{}, change{};
    if (!base58check_decode(destination, dest.data())) return "error: destination is not a legacy P2PKH address.";
    // Change is decoded from the source itself, so what is left over returns to the address that
    // paid.
    if (!base58check_decode(source, change.data())) return "error: source is not a legacy P2PKH address.";
    {
        std::string priv, pub;
        Hash160 h{};
        // The key is derived only to prove ownership and is wiped at once.
        bool own = key_for_address(source, priv, pub, h);
        wipe_string(priv);
        if (!own) return "error: this Vorn cannot spend that address.";
    }
    const std::string key = wallet_cache_key();
    Attempts attempts;
    bool refreshed = false;
    int64_t fee = 0;
    auto recognised = [&](int found) { return report_spend(amount, fee, recognise(attempts, found, amount, change, fee, key)); };
    for (int pass = 0; pass < 3; ++pass) {
        std::string error;
        if (!refresh_stale_addresses(lock, error)) return "error: " + error;
        std::vector<TwVornCoin> listed;
        if (!refresh_one_address(lock, source, listed, error)) {
            std::vector<TwVornCoin> cached;
            bool ok = false;
            // A failed refresh is not fatal while the cache still has a good listing for the
            // source; without one the payment ends with the refresh error.
            if (!coin_cache_get(source, cached, ok) || !ok) return "error: " + error;
        }
        // Before building anew: a transaction of an earlier pass may have landed meanwhile.
        if (int found = attempts.find_on_chain(lock); found >= 0) return recognised(found);
        if (!same_wallet(key)) return kWalletChanged;
        std::vector<TwVornUtxo> gathered;
        int64_t total = 0;
        std::string gather_error;
        if (!gather_spendable(gathered, total, gather_error, &source, false, &lock)) {
            // An error text ends the payment. No text means that no spendable coin was found,
            // which earns one forced refresh; a second time the address counts as empty.
            if (!gather_error.empty()) return "error: " + gather_error;
            if (refreshed) return "error: that address has 0 spendable.";
            refreshed = true;
            make_cache_stale();
            continue;
        }
        // The build works on its own copy, so the full set of gathered coins is still there for a
        // split.
        std::vector<TwVornUtxo> inputs = copy_coins(gathered);
        std::vector<TxOutput> outputs;
        std::string build_error;
        if (!build_payment_tx(inputs, outputs, dest, change, amount, data, fee, build_error)) {
            wipe_coins(inputs);
            // A payment that carries data is never split; it goes on to the next pass instead.
            if (data.empty()) {
                int64_t split_fee = 0;
                std::vector<PaymentAttempt> split_attempts;
                SendOutcome split = send_split(lock, copy_coins(gathered), dest, change, amount, split_fee, &split_attempts);
                // Kept before the result is judged, so that a later pass can still recognise a
                // split transaction that reaches the chain late.
                for (PaymentAttempt& a : split_attempts) attempts.add(std::move(a), 0);
                if (split.sent()) {
                    wipe_coins(gathered);
                    return report_spend(amount, split_fee, split);
                }
                // Ends the call, because another pass would send the full amount on top of the
                // part already paid.
                if (split.partial) {
                    wipe_coins(gathered);
                    return split.text;
                }
                if (split.wallet_changed) {
                    wipe_coins(gathered);
                    return kWalletChanged;
                }
            }
            wipe_coins(gathered);
            if (int found = attempts.find_on_chain(lock); found >= 0) return recognised(found);
            if (!same_wallet(key)) return kWalletChanged;
            // Only the last pass reports the build error; before that, a refresh may bring the
            // coins that were lacking.
            if (pass == 2) return "error: " + build_error;
            continue;
        }
        wipe_coins(gathered);
        if (!sign_payment_inputs(inputs, outputs, change)) {
            wipe_coins(inputs);
            return "error: signing failed.";
        }
        std::string txid;
        SendOutcome outcome = broadcast_tx(lock, inputs, outputs, &change, &txid);
        // Stored whatever the outcome was, with a copy of the inputs because the originals are
        // wiped below.
        attempts.add(PaymentAttempt{txid, copy_coins(inputs), outputs, amount}, fee);
        auto ended = after_broadcast(outcome, attempts, inputs, lock, key,
                                     [&](const SendOutcome& sent) { return report_spend(amount, fee, sent); }, recognised);
        wipe_coins(inputs);
        if (ended) return *ended;
    }
    // The transaction of the last pass may have landed since it was refused, so all attempts are
    // looked up once more before failure is reported.
    if (int found = attempts.find_on_chain(lock); found >= 0) return recognised(found);
    return kAfterRetry;
}

std::string pay_outputs(WalletLock& lock, const std::vector<TxOutput>& outputs) {
    int64_t sum = 0;
    // The sum is used only for the published balance; the build works from the outputs themselves.
    for (const TxOutput& o : outputs) sum += o.value;
    if (!tw_vorn_load_wallet()) return kNoWallet;
    if (!tw_vorn.hd) return "error: need an HD Vorn wallet.";
    Hash160 change{};
    std::string change_error;
    if (!pick_change_hash(change, change_error)) return "error: " + change_error;
    const std::string key = wallet_cache_key();
    Attempts attempts;
    // Each remedy is used once and costs a pass: with no coins at all, pass 0 forces a refresh,
    // pass 1 asks the indexer and pass 2 returns the message.
    bool staled = false, rescued = false;
    int64_t fee = 0;
    auto reported = [&](const SendOutcome& outcome) {
        if (outcome.sent() && !outcome.wallet_changed) publish_balance(sum + fee);
        return outcome.text;
    };
    // Amount 0 here, like the 0 stored with each attempt below, keeps recognise from calling the
    // payment partial.
    auto recognised = [&](int found) { return reported(recognise(attempts, found, 0, change, fee, key)); };
    for (int pass = 0; pass < 3; ++pass) {
        std::string error;
        if (!refresh_stale_addresses(lock, error)) return "error: " + error;
        if (int found = attempts.find_on_chain(lock); found >= 0) return recognised(found);
        if (!same_wallet(key)) return kWalletChanged;
        std::vector<TwVornUtxo> coins;
        int64_t total = 0;
        std::string gather_error;
        if (!gather_spendable(coins, total, gather_error, nullptr, false, &lock)) {
            if (!gather_error.empty()) return "error: " + gather_error;
            if (!staled) {
                staled = true;
                make_cache_stale();
                continue;
            }
            if (!rescued) {
                rescued = true;
                indexer_rescue(lock);
                continue;
            }
            // Tells an empty wallet from one whose last known balance is positive while none of
            // its coins can be spent yet.
            return tw_vorn.last_balance < 1
                       ? "error: you have 0 in your Vorn wallet."
                       : "error: Vorn can see the balance, but not a coin it can spend yet. Try again in a few seconds.";
        }
        std::vector<TxOutput> built;
        std::string build_error;
        if (!build_multi_output_tx(coins, built, change, outputs, fee, build_error, 0)) {
            wipe_coins(coins);
            if (int found = attempts.find_on_chain(lock); found >= 0) return recognised(found);
            if (!same_wallet(key)) return kWalletChanged;
            if (pass == 2) return "error: " + build_error;
            continue;
        }
        if (!sign_payment_inputs(coins, built, change)) {
            wipe_coins(coins);
            return "error: signing failed.";
        }
        std::string txid;
        SendOutcome outcome = broadcast_tx(lock, coins, built, &change, &txid);
        attempts.add(PaymentAttempt{txid, copy_coins(coins), built, 0}, fee);
        auto ended = after_broadcast(outcome, attempts, coins, lock, key, reported, recognised);
        wipe_coins(coins);
        if (ended) return *ended;
    }
    if (int found = attempts.find_on_chain(lock); found >= 0) return recognised(found);
    return kAfterRetry;
}
