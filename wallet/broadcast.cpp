#include "wallet/broadcast.h"

#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/chain_lookups.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_state.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"
#include "wallet/p2p_notices.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/tx_sign.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_hooks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// What the routes learned of one transaction, before anything is recorded.
struct RouteVerdict {
    bool taken = false;      // a service took it
    bool confirmed = false;  // and the explorer shows it, or the service said so plainly
    std::string refusal;     // the sentence when it was not taken
};

RouteVerdict taken(bool confirmed) { return RouteVerdict{true, confirmed, {}}; }
RouteVerdict refused(const std::string& text) { return RouteVerdict{false, false, text}; }

// A service took the transaction: the explorer must show it (or be unable to say) and ARC must not
// report a conflict. `known` says the service answered that it already held the transaction, so a
// "not found" cannot mean it was never accepted.
RouteVerdict confirm(const std::string& txid, bool known) {
    const int presence = presence_loop(txid);
    if (presence == 1 && !known) return refused(kNotTakenError);
    if (arc_double_spend_probe(txid)) return refused(kDoubleSpendError);
    return taken(presence == 0);
}

// The three routes in order. Network only: no wallet state is read or written.
RouteVerdict run_routes(const std::string& txid, const std::string& hex) {
    const std::string body = nlohmann::json{{"txhex", hex}}.dump();

    // Route 1: the house service, on its kept connection, when one is configured.
    if (!house_host.empty()) {
        std::string reply, error;
        bool answered;
        {
            std::lock_guard<std::mutex> lock(submit_mutex);
            answered = http_post_kept(house_submit_session, "https://" + house_host + "/oi/submit", body, reply, error);
        }
        if (answered) {
            switch (read_house_reply(reply, txid)) {
                case HouseAnswer::accepted:
                    return taken(true);
                case HouseAnswer::other_txid:
                    return refused("error: broadcast failed: the house service answered with another txid.");
                case HouseAnswer::unclear:
                    // No explicit ok: only the explorer can tell whether the house took it.
                    if (presence_loop(txid) == 0) return taken(true);
                    break;
                case HouseAnswer::refused:
                    break;
            }
        }
    }

    // Route 2: WhatsOnChain.
    bool known = false;
    std::string woc_error;
    {
        std::string reply;
        if (http_post_json(woc_base + "/tx/raw", body, reply, woc_error, woc_broadcast_timeout, 2)) {
            const std::string t = woc_reply_txid(reply);
            if (!is_hex64(t)) return refused(kNotTakenError);
            if (!same_txid(t, txid))
                return refused("error: broadcast failed: WhatsOnChain answered with another txid (" + t + ").");
            return confirm(txid, false);
        }
        // The service's own words are in the body of its answer; the sentence made of it is cut short.
        known = is_already_known_error(reply);
        if ((known || reply.find("mempool-conflict") != std::string::npos) && tx_seen_quick(txid)) {
            if (arc_double_spend_probe(txid)) return refused(kDoubleSpendError);
            return taken(true);
        }
    }

    // Route 3: ARC.
    std::string arc_error;
    ArcVerdict arc;
    if (arc_broadcast(hex, txid, arc_error, &arc)) return confirm(txid, known);
    if (arc.conflict) return refused(kDoubleSpendError);
    // A service that already holds this very transaction has accepted it.
    if (known || arc.already_known) return confirm(txid, true);
    return refused("error: broadcast failed: " + (arc_error.empty() ? woc_error : arc_error));
}

void hold_inputs(const std::vector<TwVornUtxo>& inputs, bool hold) {
    for (const TwVornUtxo& in : inputs) {
        const std::string reversed = reverse_txid(in.txid);
        for (const std::string& t : {in.txid, reversed}) {
            if (t.empty()) continue;
            if (hold) in_flight_outpoints.insert(outpoint_key(t, in.vout));
            else in_flight_outpoints.erase(outpoint_key(t, in.vout));
        }
    }
}

}  // namespace

int presence_loop(const std::string& txid) {
    for (int i = 0; i < 4; ++i) {
        int p = tx_presence(txid);
        if (p != 1) return p;
        if (i < 3) std::this_thread::sleep_for(std::chrono::milliseconds(presence_pause_ms));
    }
    return 1;
}

bool arc_double_spend_probe(const std::string& txid) {
    if (!is_hex64(txid)) return false;
    std::string body, error;
    if (!http_get(arc_base + "/v1/tx/" + txid, body, error, 12, false)) return false;
    return arc_status_reports_conflict(body);
}

bool arc_broadcast(const std::string& hex, const std::string& expected_txid, std::string& error,
                   ArcVerdict* verdict) {
    error.clear();
    std::string reply;
    const std::string body = nlohmann::json{{"rawTx", hex}}.dump();
    ArcVerdict v;
    if (!http_post_json(arc_base + "/v1/tx", body, reply, error, arc_broadcast_timeout, 2)) {
        std::string problem = arc_problem_text(reply);
        if (!problem.empty()) error = problem;
        // ARC's words are in the body of its answer; the error sentence may cut them short.
        int64_t problem_status = 0;
        v.conflict = (arc_problem_status(reply, problem_status) && problem_status == 466) ||
                     arc_status_reports_conflict(reply);
        v.already_known = is_already_known_error(reply);
    } else {
        v = read_arc_reply(reply, expected_txid);
        error = v.error;
    }
    if (verdict) *verdict = v;
    return v.accepted;
}

void mark_inputs_spent(const std::vector<TwVornUtxo>& inputs, size_t first) {
    mark_spent_inputs(inputs, first);
    purge_spent_from_cache();
    const auto stale = std::chrono::steady_clock::now() - std::chrono::seconds(30);
    for (CoinCacheEntry& entry : coin_cache) entry.fetched_at = stale;
}

void finish_send(const SendContext& context, std::string& result, const std::string& candidate) {
    result.clear();
    const std::string t = is_hex64(candidate) ? lower_copy(candidate) : context.txid;
    if (!is_hex64(t)) return;
    last_broadcast_txid = t;
    after_send_bookkeeping(context.inputs, context.outputs, t, context.has_change ? &context.change : nullptr);
    start_p2p_notices(context.hex, t, context.outputs);
    result = "success: " + t;
}

SendOutcome broadcast_tx(WalletLock& lock, const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                         const Hash160* change, std::string* txid_out) {
    Bytes raw = serialize_tx(inputs, outputs, false);
    if (raw.empty()) return failed_outcome("error: serialize failed.");
    SendContext context;
    Bytes id = sha256d(raw);
    std::reverse(id.begin(), id.end());
    context.txid = hex_encode(id);
    if (txid_out) *txid_out = context.txid;
    context.hex = hex_encode(raw);
    context.inputs = inputs;
    context.outputs = outputs;
    if (change) {
        context.has_change = true;
        context.change = *change;
    }
    const std::string key = wallet_cache_key();

    hold_inputs(inputs, true);
    lock.unlock();
    if (broadcast_test_observer) broadcast_test_observer(context.hex);
    const RouteVerdict verdict = run_routes(context.txid, context.hex);
    lock.lock();
    hold_inputs(inputs, false);

    if (!verdict.taken) return refused_outcome(verdict.refusal);
    const SendStatus status = verdict.confirmed ? SendStatus::confirmed : SendStatus::unconfirmed;
    SendOutcome outcome = sent_outcome(status, context.txid);
    if (!tw_vorn_load_wallet() || wallet_cache_key() != key) {
        // The coins and change belong to the wallet that was loaded before; it is not here to record them.
        outcome.wallet_changed = true;
        return outcome;
    }
    std::string result;
    finish_send(context, result, context.txid);
    return outcome;
}

void broadcast_tx(std::string& result, const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                  const Hash160* change, std::string* txid_out) {
    WalletLock lock(wallet_mutex);
    result = broadcast_tx(lock, inputs, outputs, change, txid_out).text;
}
