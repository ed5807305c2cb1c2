/*
 * Plans a payment as several transactions, then sends them in turn. send_split cuts the coin list
 * into batches, lets build_payment_tx choose inputs from each, and broadcasts nothing until the
 * plans together cover the amount. The wallet is checked again before each further plan, because
 * the lock may have been released meanwhile. Coins travel as copies holding private keys, so
 * copies not handed on through attempts are wiped.
 */
#include "wallet/split_payment.h"

#include "wallet/broadcast.h"
#include "wallet/chain_lookups.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_state.h"
#include "wallet/outpoints.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/tx_build.h"
#include "wallet/tx_sign.h"

namespace {

constexpr int kMaxPlans = 3;
constexpr int kMaxUnconfirmed = 20;

bool selected(const std::vector<TwVornUtxo>& inputs, const TwVornUtxo& coin) {
    for (const TwVornUtxo& in : inputs)
        if (same_outpoint(in.txid, in.vout, coin.txid, coin.vout)) return true;
    return false;
}

}  // namespace

std::vector<TwVornUtxo> copy_utxos(const std::vector<TwVornUtxo>& from) {
    std::vector<TwVornUtxo> to(from.size());
    for (size_t i = 0; i < from.size(); ++i) copy_utxo(to[i], from[i]);
    return to;
}

void destroy_utxos(std::vector<TwVornUtxo>& coins) {
    for (TwVornUtxo& c : coins) destroy_utxo(c);
    coins.clear();
}

void destroy_split_plan(SplitPlan& plan) {
    destroy_utxos(plan.inputs);
    for (TxOutput& o : plan.outputs) destroy_tx_output(o);
    plan.outputs.clear();
}

bool sign_payment_inputs(std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs, const Hash160& change) {
    // The midstate is computed once from the full lists and shared by the signatures below, so
    // inputs and outputs must be final before this call.
    const SighashMidstate mid = tx_sighash_midstate(inputs, outputs);
    for (TwVornUtxo& in : inputs) {
        // Both key halves must be present; a coin with only one is signed with the current pair
        // and the change hash.
        const bool own = !in.private_key.empty() && !in.public_key.empty();
        const Hash160& hash = own ? in.hash160 : change;
        if (!sign_tx_inputs(in, mid, hash, own ? in.private_key : tw_vorn.priv, own ? in.public_key : tw_vorn.pub))
            return false;
    }
    return true;
}

void record_recognised_send(const PaymentAttempt& attempt, const Hash160& change) {
    last_broadcast_txid = attempt.txid;
    after_send_bookkeeping(attempt.inputs, attempt.outputs, attempt.txid, &change);
}

SendOutcome send_split(WalletLock& lock, std::vector<TwVornUtxo> coins, const Hash160& destination,
                       const Hash160& change, int64_t amount, int64_t& fee, std::vector<PaymentAttempt>* attempts) {
    fee = 0;
    int64_t remaining = amount;
    size_t position = 0;
    std::vector<SplitPlan> plans;
    for (int pass = 0; pass < kMaxPlans && remaining > 0; ++pass) {
        std::vector<TwVornUtxo> batch;
        int unconfirmed = 0;
        int64_t total = 0;
        while (position < coins.size()) {
            const TwVornUtxo& c = coins[position];
            // Confirmed coins are not limited. The 21st unconfirmed coin ends the batch and waits
            // for the next, so 45 unconfirmed coins give batches of 20, 20 and 5 when each plan
            // uses its whole batch.
            if (c.height == 0) {
                if (unconfirmed >= kMaxUnconfirmed) break;
                ++unconfirmed;
            }
            batch.emplace_back();
            copy_utxo(batch.back(), c);
            total += c.satoshis;
            ++position;
        }
        if (batch.empty()) break;
        const int64_t n = static_cast<int64_t>(batch.size());
        const int64_t est = 15 * n + 9;  // 100 sat/kB over 150 bytes per input and 90 for the rest
        // A batch that cannot pay its estimated fee plus 1 sat is passed over, but still uses up a
        // pass. Ten coins have an estimate of 159, so they need at least 160 sats.
        if (total - est < 1) {
            destroy_utxos(batch);
            continue;
        }
        int64_t part = std::min(remaining, total - est);
        SplitPlan plan;
        std::string error;
        std::vector<TwVornUtxo> work = copy_utxos(batch);
        bool built = build_payment_tx(work, plan.outputs, destination, change, part, "", plan.fee, error);
        // The builder may need more than the estimate, so one retry lowers the part by est again.
        // For 20 coins worth 30000 sats with 50000 remaining, est is 309 and part is 29691, then
        // 29382. The est < part test keeps the amount positive.
        if (!built && est < part) {
            destroy_utxos(work);
            plan.outputs.clear();
            part -= est;
            work = copy_utxos(batch);
            built = build_payment_tx(work, plan.outputs, destination, change, part, "", plan.fee, error);
        }
        if (built) {
            std::vector<TwVornUtxo> unused;
            for (const TwVornUtxo& c : batch)
                if (!selected(work, c)) {
                    unused.emplace_back();
                    copy_utxo(unused.back(), c);
                }
            // Coins the builder left out go back in at position, so the next batch starts with
            // them and they are not lost to the remaining amount.
            coins.insert(coins.begin() + static_cast<std::ptrdiff_t>(position), unused.begin(), unused.end());
            plan.inputs = std::move(work);
            plan.amount = part;
            plans.push_back(std::move(plan));
            remaining -= part;
        } else {
            destroy_utxos(work);
            destroy_split_plan(plan);
        }
        destroy_utxos(batch);
    }
    destroy_utxos(coins);
    // Nothing has been broadcast yet, so an amount the plans cannot cover fails here without a
    // partial payment.
    if (remaining > 0 || plans.empty()) {
        for (SplitPlan& p : plans) destroy_split_plan(p);
        return failed_outcome("");
    }

    const std::string key = wallet_cache_key();
    std::string first_txid;
    SendOutcome outcome;
    bool all_confirmed = true, done = false, changed = false;
    int64_t sent = 0;
    for (size_t i = 0; i < plans.size() && !done; ++i) {
        SplitPlan& plan = plans[i];
        SendOutcome part;
        if (!sign_payment_inputs(plan.inputs, plan.outputs, change)) {
            part = failed_outcome("error: signing failed.");
        } else {
            std::string txid;
            part = broadcast_tx(lock, plan.inputs, plan.outputs, &change, &txid);
            PaymentAttempt attempt{txid, plan.inputs, plan.outputs, plan.amount};
            if (!part.sent() && !part.wallet_changed && is_hex64(txid)) {
                // A time-out that hid an acceptance: the chain has it, so it was paid.
                lock.unlock();
                const bool landed = tx_on_chain(txid);
                // Held again before shared wallet state is touched. With another wallet loaded the
                // bookkeeping is skipped, yet the transaction still counts as sent.
                lock.lock();
                if (landed) {
                    if (tw_vorn_load_wallet() && wallet_cache_key() == key) record_recognised_send(attempt, change);
                    part = sent_outcome(SendStatus::confirmed, txid);
                }
            }
            // The attempt holds its own key copies: either the caller takes over wiping them or
            // they are wiped now.
            if (attempts) attempts->push_back(std::move(attempt));
            else destroy_utxos(attempt.inputs);
        }
        if (part.sent()) {
            fee += plan.fee;
            sent += plan.amount;
            if (first_txid.empty()) first_txid = part.txid;
            all_confirmed = all_confirmed && part.status == SendStatus::confirmed;
            changed = changed || part.wallet_changed;
            // Another wallet is loaded now: its coins are not this payment's to spend.
            if (i + 1 < plans.size() && (part.wallet_changed || !tw_vorn_load_wallet() || wallet_cache_key() != key)) {
                // This plan's amount is already in sent, so replacing part makes the branch below
                // report a partial payment. After the last plan a change shows only in
                // wallet_changed.
                part = failed_outcome("error: wallet changed.");
                part.wallet_changed = true;
            } else {
                continue;
            }
        }
        // Each plan pays at least 1 sat, so a positive sum means something went. If plans of 29691
        // and 20309 sats fail on the second, the text names 29691.
        if (sent > 0) {
            outcome = part;
            outcome.partial = true;
            outcome.txid = first_txid;
            outcome.text = "error: sent " + first_txid + " (" + std::to_string(sent) + " sats). The rest did not go. " +
                           part.text;
        } else {
            outcome = part;
        }
        done = true;
    }
    if (!done) {
        outcome = sent_outcome(all_confirmed ? SendStatus::confirmed : SendStatus::unconfirmed, first_txid);
        outcome.wallet_changed = changed;
    }
    for (SplitPlan& p : plans) destroy_split_plan(p);
    return outcome;
}
