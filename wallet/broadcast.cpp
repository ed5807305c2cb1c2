#include "wallet/broadcast.h"

#include "core/service_settings.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/chain_lookups.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_state.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"
#include "wallet/p2p_notices.h"
#include "wallet/tx_sign.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool contains_any_icase(const std::string& text, std::initializer_list<const char*> needles) {
    const std::string low = ascii_lower(text);
    for (const char* n : needles)
        if (low.find(ascii_lower(n)) != std::string::npos) return true;
    return false;
}

bool same_txid(const std::string& a, const std::string& b) { return is_hex64(a) && ascii_lower(a) == ascii_lower(b); }

std::string not_confirmed_text(const std::string& txid) {
    return "error: sent " + txid +
           ", but it is not confirmed yet: the explorer could not be asked. Do not pay again until it shows.";
}

// A service took the transaction: the explorer must show it (or be unable to say) and ARC must not
// report a conflict before the send is recorded. `known` says the service answered that it already
// held the transaction, so a "not found" cannot mean it was never accepted.
void confirm_and_finish(const SendContext& context, std::string& result, bool known) {
    int presence = presence_loop(context.txid);
    if (presence == 1 && !known) {
        result = kNotTakenError;
        return;
    }
    if (arc_double_spend_probe(context.txid)) {
        result = kDoubleSpendError;
        return;
    }
    finish_send(context, result, context.txid);
    if (presence != 0) result = not_confirmed_text(context.txid);
}

enum class HouseAnswer { accepted, refused, unclear, other_txid };

HouseAnswer judge_house_reply(const std::string& reply, const std::string& txid) {
    nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
    if (!j.is_object()) return HouseAnswer::unclear;
    auto t = j.find("txid");
    if (t != j.end() && t->is_string() && !same_txid(t->get<std::string>(), txid)) return HouseAnswer::other_txid;
    auto ok = j.find("ok");
    if (ok == j.end() || !ok->is_boolean()) return HouseAnswer::unclear;
    return ok->get<bool>() ? HouseAnswer::accepted : HouseAnswer::refused;
}

// ARC's problem answer of its 460-473 family: {"status", "title", "detail", "extraInfo", ...}.
std::string arc_problem_text(const std::string& body) {
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object()) return {};
    auto text = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto st = j.find("status");
    if (st == j.end() || !st->is_number_integer()) return {};
    const int64_t status = st->get<int64_t>();
    std::string out = "ARC " + std::to_string(status);
    if (!text("title").empty()) out += " " + text("title");
    std::string extra = text("extraInfo").empty() ? text("detail") : text("extraInfo");
    if (!extra.empty()) out += ": " + extra;
    // 466: ARC found a conflicting transaction for these inputs.
    if (status == 466) out = "DOUBLE_SPEND_ATTEMPTED: " + out;
    return out;
}

}  // namespace

bool is_missing_inputs_error(const std::string& text) {
    return text.find("Missing inputs") != std::string::npos || text.find("missing inputs") != std::string::npos ||
           text.find("missingorspent") != std::string::npos;
}

bool is_double_spend_error(const std::string& text) {
    // The last text is broadcast_tx's own double-spend result, which the payments must recognise.
    return contains_any_icase(text, {"mempool-conflict", "double_spend", "double spend", "seen_in_orphan",
                                     "already spent in an unconfirmed transaction"});
}

bool is_already_known_error(const std::string& text) {
    return contains_any_icase(text, {"txn-already", "already have", "already known", "already in mempool",
                                     "already in the mempool"});
}

std::string woc_reply_txid(const std::string& reply) {
    size_t b = 0, e = reply.size();
    while (b < e && (reply[b] == '"' || reply[b] == ' ' || reply[b] == '\n')) ++b;
    while (e > b && (reply[e - 1] == '"' || reply[e - 1] == ' ' || reply[e - 1] == '\n' || reply[e - 1] == '\r')) --e;
    std::string text = reply.substr(b, e - b);
    if (text.size() == 64) return text;
    nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
    if (j.is_string()) return j.get<std::string>();
    if (j.is_object()) {
        auto t = j.find("txid");
        if (t != j.end() && t->is_string()) return t->get<std::string>();
    }
    return text;
}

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
    return contains_any_icase(body, {"DOUBLE_SPEND", "SEEN_IN_ORPHAN"});
}

bool arc_broadcast(const std::string& hex, const std::string& expected_txid, std::string& error) {
    error.clear();
    std::string reply;
    const std::string body = nlohmann::json{{"rawTx", hex}}.dump();
    if (!http_post_json(arc_base + "/v1/tx", body, reply, error, arc_broadcast_timeout, 2)) {
        std::string problem = arc_problem_text(reply);
        if (!problem.empty()) error = problem;
        return false;
    }
    nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
    auto field = [&](const char* key, std::string& out) {
        out.clear();
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    std::string status, extra, returned;
    if (!j.is_object() || !field("txStatus", status) || !field("extraInfo", extra) || !field("txid", returned)) {
        error = reply.empty() ? "bad arc response" : reply;
        return false;
    }
    if (status == "REJECTED" || status == "DOUBLE_SPEND_ATTEMPTED" || status == "SEEN_IN_ORPHAN_MEMPOOL") {
        error = status;
        if (!extra.empty() && extra != status) error += ": " + extra;
        return false;
    }
    if (is_missing_inputs_error(extra)) {
        error = extra;
        return false;
    }
    if (returned.empty()) returned = expected_txid;
    if (!is_hex64(returned)) {
        error = "arc did not return a txid";
        return false;
    }
    // An answer about some other transaction is no evidence that this one was taken.
    if (!same_txid(returned, expected_txid)) {
        error = "arc answered with another txid (" + returned + ")";
        return false;
    }
    static const char* const accepted[] = {"RECEIVED",         "STORED",          "ANNOUNCED_TO_NETWORK",
                                           "REQUESTED_BY_NETWORK", "SENT_TO_NETWORK", "ACCEPTED_BY_NETWORK",
                                           "SEEN_ON_NETWORK",  "MINED",           "CONFIRMED"};
    for (const char* a : accepted)
        if (status == a) return true;
    error = !extra.empty() ? extra : !status.empty() ? status : "broadcast did not confirm";
    return false;
}

void mark_inputs_spent(const std::vector<TwVornUtxo>& inputs, size_t first) {
    mark_spent_inputs(inputs, first);
    purge_spent_from_cache();
    const auto stale = std::chrono::steady_clock::now() - std::chrono::seconds(30);
    for (CoinCacheEntry& entry : coin_cache) entry.fetched_at = stale;
}

void finish_send(const SendContext& context, std::string& result, const std::string& candidate) {
    result.clear();
    const std::string t = is_hex64(candidate) ? ascii_lower(candidate) : context.txid;
    if (!is_hex64(t)) return;
    last_broadcast_txid = t;
    after_send_bookkeeping(context.inputs, context.outputs, t, context.has_change ? &context.change : nullptr);
    start_p2p_notices(context.hex, t, context.outputs);
    result = "success: " + t;
}

void broadcast_tx(std::string& result, const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                  const Hash160* change, std::string* txid_out) {
    result.clear();
    Bytes raw = serialize_tx(inputs, outputs, false);
    if (raw.empty()) {
        result = "error: serialize failed.";
        return;
    }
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
    const std::string body = nlohmann::json{{"txhex", context.hex}}.dump();

    // Route 1: the house service, on its kept connection, when one is configured.
    if (!house_host.empty()) {
        std::string reply, error;
        bool answered;
        {
            std::lock_guard<std::mutex> lock(submit_mutex);
            answered = http_post_kept(house_submit_session, "https://" + house_host + "/oi/submit", body, reply, error);
        }
        if (answered) {
            switch (judge_house_reply(reply, context.txid)) {
                case HouseAnswer::accepted:
                    finish_send(context, result, context.txid);
                    return;
                case HouseAnswer::other_txid:
                    result = "error: broadcast failed: the house service answered with another txid.";
                    return;
                case HouseAnswer::unclear:
                    // No explicit ok: only the explorer can tell whether the house took it.
                    if (presence_loop(context.txid) == 0) {
                        finish_send(context, result, context.txid);
                        return;
                    }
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
            std::string t = woc_reply_txid(reply);
            if (!is_hex64(t)) {
                result = kNotTakenError;
                return;
            }
            if (!same_txid(t, context.txid)) {
                result = "error: broadcast failed: WhatsOnChain answered with another txid (" + t + ").";
                return;
            }
            confirm_and_finish(context, result, false);
            return;
        }
        known = is_already_known_error(woc_error);
        if (known || woc_error.find("mempool-conflict") != std::string::npos) {
            if (tx_seen_quick(context.txid)) {
                if (arc_double_spend_probe(context.txid)) {
                    result = kDoubleSpendError;
                    return;
                }
                finish_send(context, result, context.txid);
                return;
            }
        }
    }

    // Route 3: ARC.
    std::string arc_error;
    if (arc_broadcast(context.hex, context.txid, arc_error)) {
        confirm_and_finish(context, result, known);
        return;
    }
    if (contains_any_icase(arc_error, {"DOUBLE_SPEND", "SEEN_IN_ORPHAN"})) {
        result = kDoubleSpendError;
        return;
    }
    // A service that already holds this very transaction has accepted it.
    if (known || is_already_known_error(arc_error)) {
        confirm_and_finish(context, result, true);
        return;
    }
    result = "error: broadcast failed: " + (arc_error.empty() ? woc_error : arc_error);
}
