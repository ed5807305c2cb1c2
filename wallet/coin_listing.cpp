/*
 * Gathers an address's coins from three explorer lists and reduces them to one entry per outpoint,
 * highest value first. Outpoints are compared as text keys in hash sets, so that a txid matches in
 * either byte order. On request, the inputs of the address's unconfirmed transactions are read
 * into a set of the same keys and the coins found there are removed. That last step is best
 * effort: a failed request leaves coins in the list and does not fail the listing.
 */
#include "wallet/coin_listing.h"

#include "core/service_settings.h"
#include "wallet/chain_lookups.h"
#include "wallet/chain_replies.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"

#include <algorithm>
#include <limits>

namespace {

using nlohmann::json;

// A missing or non-numeric index counts as output 0. Casting a double outside the int32_t range is
// undefined behaviour, hence the range test; its bounds lie one past each end because the cast
// truncates, so 2147483647.9 still gives 2147483647. NaN fails the test and gives 0.
int32_t vin_vout(const json& vin) {
    auto it = vin.find("vout");
    if (it == vin.end() || !it->is_number()) return 0;
    if (it->is_number_float()) {
        const double d = it->get<double>();
        return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : 0;
    }
    return it->get<int32_t>();
}

}  // namespace

void add_vin_outpoint(std::unordered_set<std::string>& set, const json& vin) {
    if (!vin.is_object()) return;
    auto it = vin.find("txid");
    const std::string txid = it != vin.end() && it->is_string() ? it->get<std::string>() : std::string();
    // Also rejects a missing or non-string txid, which was read as an empty string above.
    if (txid.size() != 64) return;
    const int32_t vout = vin_vout(vin);
    set.insert(outpoint_key(txid, vout));
    set.insert(outpoint_key(reverse_txid(txid), vout));
}

void add_tx_inputs(std::unordered_set<std::string>& set, const json& tx) {
    if (!tx.is_object()) return;
    auto vin = tx.find("vin");
    if (vin == tx.end() || !vin->is_array()) return;
    for (const auto& item : *vin) add_vin_outpoint(set, item);
}

bool coin_in_outpoint_set(const std::unordered_set<std::string>& set, const TwVornCoin& coin) {
    if (set.count(outpoint_key(coin.txid, coin.vout))) return true;
    const std::string reversed = reverse_txid(coin.txid);
    return !reversed.empty() && set.count(outpoint_key(reversed, coin.vout)) > 0;
}

void drop_mempool_spent(const std::string& address, std::vector<TwVornCoin>& coins) {
    if (address.empty() || coins.empty()) return;
    const std::string base = woc_base;
    std::string body, error;
    if (!http_get(base + "/address/" + address + "/unconfirmed/history", body, error, 15, false)) return;
    std::vector<std::string> ids;
    if (!read_history_txids(body, ids, 1000)) return;
    std::unordered_set<std::string> spent;
    // 45 ids go out as batches of 20, 20 and 5. When a batch fails, only its own ids are asked for
    // singly, and a single request that fails just skips that transaction. Keys added twice on the
    // way do no harm in a set.
    for (size_t start = 0; start < ids.size(); start += 20) {
        const size_t end = std::min(ids.size(), start + 20);
        json batch = json::array();
        for (size_t i = start; i < end; ++i) batch.push_back(ids[i]);
        std::string reply;
        if (http_post_json(base + "/txs", json{{"txids", batch}}.dump(), reply, error, 25, 2) &&
            read_tx_batch_inputs(reply, spent))
            continue;
        for (size_t i = start; i < end; ++i)
            if (http_get(base + "/tx/" + ids[i], body, error, 10, false)) read_tx_inputs(body, spent);
    }
    if (spent.empty()) return;
    std::erase_if(coins, [&](const TwVornCoin& c) { return coin_in_outpoint_set(spent, c); });
}

bool tw_vorn_list_utxos(const std::string& address, std::vector<TwVornCoin>& coins, std::string& error,
                        bool drop_spent, bool* complete) {
    coins.clear();
    if (complete) *complete = false;
    bool answered = false, full = false;
    std::string list_error;
    if (fetch_unspent_all(address, coins, list_error)) answered = full = true;
    const std::string base = woc_base + "/address/" + address;
    list_error.clear();
    if (fetch_utxo_list(base + "/unspent", coins, list_error)) answered = full = true;
    list_error.clear();
    // An answer from this list alone makes the call succeed but leaves `full` false, since it
    // covers unconfirmed coins only.
    if (fetch_utxo_list(base + "/unconfirmed/unspent", coins, list_error)) answered = true;
    if (!answered) {
        error = list_error.empty() ? "no utxos" : list_error;
        coins.clear();
        return false;
    }
    // Sorting before the duplicates go makes the highest value win: an outpoint listed at 500 and
    // at 700 is kept at 700. The stable sort keeps coins of equal value in the order the lists
    // gave them.
    std::stable_sort(coins.begin(), coins.end(), [](const TwVornCoin& a, const TwVornCoin& b) { return a.value > b.value; });
    std::vector<TwVornCoin> kept;
    kept.reserve(coins.size());
    // same_outpoint through a set: a kept coin's key, met again as written or byte-reversed
    std::unordered_set<std::string> seen;
    for (auto& coin : coins) {
        if (coin_in_outpoint_set(seen, coin)) continue;
        seen.insert(outpoint_key(coin.txid, coin.vout));
        kept.push_back(std::move(coin));
    }
    coins = std::move(kept);
    if (drop_spent) drop_mempool_spent(address, coins);
    if (complete) *complete = full;
    return true;
}
