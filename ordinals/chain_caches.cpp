/*
 * Answers questions about transactions and outputs from memory first and from the explorer second.
 * Both look-ups follow one path: lock and search, unlock, send the request, then lock again to
 * store. Two threads that miss the same key may therefore both ask, and the later store replaces
 * the earlier one. What is stored is what is taken as final.
 */
#include "ordinals/chain_caches.h"

#include "core/service_settings.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/chain_lookups.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

using nlohmann::json;

bool fetch_tx_json(const std::string& txid, json& out) {
    {
        std::lock_guard<std::mutex> lock(spent_cache_mutex);
        auto hit = tx_json_cache.find(txid);
        if (hit != tx_json_cache.end()) {
            out = hit->second;
            return true;
        }
    }
    std::string body, error;
    if (!http_get(woc_base + "/tx/" + txid, body, error, 15, false)) return false;
    json value = json::parse(body, nullptr, false);
    if (!value.is_object()) return false;
    {
        std::lock_guard<std::mutex> lock(spent_cache_mutex);
        // Stored as a copy, because the value itself is moved to the caller after the lock is
        // released.
        tx_json_cache[txid] = value;
    }
    out = std::move(value);
    return true;
}

int32_t check_outpoint_spent(const std::string& txid, int32_t vout, std::string& spender) {
    spender.clear();
    const std::string key = txid + "/" + std::to_string(vout);
    {
        std::lock_guard<std::mutex> lock(spent_cache_mutex);
        auto hit = spent_state_cache.find(key);
        if (hit != spent_state_cache.end()) {
            // The spender is stored under the same lock as the spent state, and clear_spent_cache
            // empties both maps together, so the entry read here exists.
            if (hit->second == spent_state_spent) spender = spent_spender_cache[key];
            return hit->second;
        }
    }
    std::string error;
    const HttpReply answer = http_get_reply(woc_base + "/tx/" + txid + "/" + std::to_string(vout) + "/spent", 15, true, error);
    if (error.empty()) {
        const json reply = json::parse(answer.body, nullptr, false);
        std::string named;
        if (reply.is_object()) {
            auto member = reply.find("txid");
            if (member != reply.end() && member->is_string()) named = member->get<std::string>();
        }
        // Unspent is returned without being stored, since a later transaction can still spend the
        // output.
        if (!is_hex64(named) || named == txid) return spent_state_unspent;
        spender = named;
        std::lock_guard<std::mutex> lock(spent_cache_mutex);
        spent_state_cache[key] = spent_state_spent;
        spent_spender_cache[key] = named;
        return spent_state_spent;
    }
    // A 400 alone is not conclusive: the state becomes final only when tx_presence also returns 1.
    // Otherwise the answer stays unknown and the next call asks again.
    if (answer.answered() && answer.status == 400 && tx_presence(txid) == 1) {
        std::lock_guard<std::mutex> lock(spent_cache_mutex);
        spent_state_cache[key] = spent_state_no_such_tx;
        return spent_state_no_such_tx;
    }
    return spent_state_unknown;
}

void clear_spent_cache() {
    std::lock_guard<std::mutex> lock(spent_cache_mutex);
    spent_state_cache.clear();
    spent_spender_cache.clear();
}
