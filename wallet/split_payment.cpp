#include "wallet/split_payment.h"

#include "wallet/broadcast.h"
#include "wallet/chain_lookups.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_state.h"
#include "wallet/outpoints.h"
#include "wallet/tw_vorn_session.h"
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
    const SighashMidstate mid = tx_sighash_midstate(inputs, outputs);
    for (TwVornUtxo& in : inputs) {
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

std::string send_split(std::vector<TwVornUtxo> coins, const Hash160& destination, const Hash160& change, int64_t amount,
                       int64_t& fee, std::vector<PaymentAttempt>* attempts) {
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
        if (total - est < 1) {
            destroy_utxos(batch);
            continue;
        }
        int64_t part = std::min(remaining, total - est);
        SplitPlan plan;
        std::string error;
        std::vector<TwVornUtxo> work = copy_utxos(batch);
        bool built = build_payment_tx(work, plan.outputs, destination, change, part, "", plan.fee, error);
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
    if (remaining > 0 || plans.empty()) {
        for (SplitPlan& p : plans) destroy_split_plan(p);
        return {};
    }

    std::string first_txid, outcome;
    int64_t sent = 0;
    for (SplitPlan& plan : plans) {
        std::string result, txid;
        if (!sign_payment_inputs(plan.inputs, plan.outputs, change)) {
            result = "error: signing failed.";
        } else {
            broadcast_tx(result, plan.inputs, plan.outputs, &change, &txid);
            PaymentAttempt attempt{txid, plan.inputs, plan.outputs, plan.amount};
            // A time-out that hid an acceptance: the chain has it, so it was paid.
            if (result.rfind("success", 0) != 0 && is_hex64(txid) && tx_on_chain(txid)) {
                record_recognised_send(attempt, change);
                result = "success: " + txid;
            }
            if (attempts) attempts->push_back(std::move(attempt));
            else destroy_utxos(attempt.inputs);
        }
        if (result.rfind("success", 0) != 0) {
            if (sent > 0)
                outcome = "error: sent " + first_txid + " (" + std::to_string(sent) + " sats). The rest did not go. " + result;
            else
                outcome = result;
            break;
        }
        fee += plan.fee;
        sent += plan.amount;
        if (first_txid.empty()) {
            size_t blank = result.find(' ');
            first_txid = blank == std::string::npos ? result : result.substr(blank + 1);
        }
    }
    if (outcome.empty()) outcome = "success: " + first_txid;
    for (SplitPlan& p : plans) destroy_split_plan(p);
    return outcome;
}
