/*
 * Turns explorer and indexer text into coins, txids, outpoints, balances and output rows, with no
 * network access. Each reader parses without exceptions and checks the outer shape before walking
 * the elements. The unspent readers leave the walk to parse_utxo_json and the input readers to
 * add_tx_inputs. Coins, txids and outpoints are added to what the caller already holds, so pages
 * can pile up, whereas read_tx_outputs starts from an empty list.
 */
#include "wallet/chain_replies.h"

#include "core/checked_number.h"

#include "wallet/inscription_index.h"
#include "wallet/chain_lookups.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_listing.h"
#include "wallet/outpoints.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using nlohmann::json;

// The result points into reply and is valid only while reply lives.
const json* list_of(const json& reply, const char* member) {
    if (reply.is_array()) return &reply;
    if (reply.is_object()) {
        auto it = reply.find(member);
        if (it != reply.end() && it->is_array()) return &*it;
    }
    return nullptr;
}

// A JSON number as a signed 64-bit integer (fractions cut off), or false when it does not fit.
bool json_int64(const json& value, int64_t& out) { return json_number_as(value, out); }

int64_t rounded_number(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return 0;
    // Halves round away from zero, so 0.5 becomes 1 and counts as a positive balance, while 0.4
    // becomes 0.
    return static_cast<int64_t>(std::llround(it->get<double>()));
}

}  // namespace

bool read_utxo_list(const std::string& body, std::vector<TwVornCoin>& coins) {
    const json reply = json::parse(body, nullptr, false);
    return !reply.is_discarded() && parse_utxo_json(reply, coins);
}

UnspentPage read_unspent_page(const std::string& body, std::vector<TwVornCoin>& coins, std::string& next_token) {
    // Cleared before any return, so a failed page cannot leave the old token behind as if there
    // were a next page.
    next_token.clear();
    const json reply = json::parse(body, nullptr, false);
    if (reply.is_discarded()) return UnspentPage::not_json;
    if (!parse_utxo_json(reply, coins)) return UnspentPage::other_shape;
    if (reply.is_object()) {
        auto next = reply.find("nextPageToken");
        if (next != reply.end() && next->is_string()) next_token = next->get<std::string>();
    }
    return UnspentPage::read;
}

bool read_history_txids(const std::string& body, std::vector<std::string>& txids, size_t max_count) {
    const json history = json::parse(body, nullptr, false);
    const json* list = history.is_discarded() ? nullptr : list_of(history, "result");
    if (!list) return false;
    // Counts what this call adds, so txids already in the list do not use up max_count.
    size_t taken = 0;
    for (const auto& item : *list) {
        if (taken >= max_count) break;
        if (!item.is_object()) continue;
        std::string id;
        // The first name that holds a text wins even when its length is wrong: a "tx_hash" of "ab"
        // skips the element although "txid" may be complete.
        for (const char* name : {"tx_hash", "txid"}) {
            auto it = item.find(name);
            if (it != item.end() && it->is_string()) {
                id = it->get<std::string>();
                break;
            }
        }
        if (id.size() != 64) continue;
        txids.push_back(std::move(id));
        ++taken;
    }
    return true;
}

bool read_tx_batch_inputs(const std::string& reply, std::unordered_set<std::string>& outpoints) {
    const json txs = json::parse(reply, nullptr, false);
    const json* items = txs.is_discarded() ? nullptr : list_of(txs, "txs");
    // An empty list is a failure here, so true means that at least one element was handed on.
    if (!items || items->empty()) return false;
    for (const auto& tx : *items) add_tx_inputs(outpoints, tx);
    return true;
}

void read_tx_inputs(const std::string& body, std::unordered_set<std::string>& outpoints) {
    const json tx = json::parse(body, nullptr, false);
    if (!tx.is_discarded()) add_tx_inputs(outpoints, tx);
}

int64_t read_address_balance(const std::string& body) {
    const json doc = json::parse(body, nullptr, false);
    if (!doc.is_object()) return -1;
    int64_t confirmed = 0, unconfirmed = 0;
    auto c = doc.find("confirmed");
    // Without a usable confirmed figure there is no balance to report, whereas a bad unconfirmed
    // one is only left out.
    if (c == doc.end() || !json_int64(*c, confirmed) || confirmed < 0) return -1;
    auto u = doc.find("unconfirmed");
    if (u == doc.end() || !json_int64(*u, unconfirmed)) unconfirmed = 0;
    // both come from a hostile-or-not reply: keep the sum inside 64 bits
    if (unconfirmed > 0 && confirmed > INT64_MAX - unconfirmed) return -1;
    // The guard above covers a positive addend. A negative one cannot overflow, because confirmed
    // is at least 0.
    const int64_t sum = confirmed + unconfirmed;
    // 1000 confirmed and -1500 unconfirmed give 0, which keeps -1 free to mean failure.
    return sum < 0 ? 0 : sum;
}

bool read_balance_batch(const std::string& reply, const std::vector<ReceiveCandidate>& candidates, uint32_t& highest) {
    const json j = json::parse(reply, nullptr, false);
    const json* list = nullptr;
    if (j.is_array()) list = &j;
    else if (j.is_object() && j.contains("value") && j["value"].is_array()) list = &j["value"];
    if (!list) return false;
    for (const json& e : *list) {
        if (!e.is_object()) continue;
        std::string address;
        if (e.contains("address")) {
            // Elements before this one may already have raised highest when false is returned.
            if (!e["address"].is_string()) return false;
            address = e["address"].get<std::string>();
        }
        // Without a "balance" object the element itself is searched, so nested and flat records
        // both work.
        const json& numbers = e.contains("balance") && e["balance"].is_object() ? e["balance"] : e;
        // The figures are tested apart, not summed: 500 confirmed with -500 unconfirmed still
        // marks the address as used.
        if (rounded_number(numbers, "confirmed") <= 0 && rounded_number(numbers, "unconfirmed") <= 0) continue;
        // highest only rises, so the order of candidates and elements does not matter. From 3,
        // index 7 raises it to 7 and a later 5 changes nothing.
        for (const ReceiveCandidate& c : candidates)
            if (c.address == address && c.index > highest) highest = c.index;
    }
    return true;
}

bool read_indexer_coins(const std::string& body, std::vector<TwVornCoin>& coins) {
    const json list = json::parse(body, nullptr, false);
    if (!list.is_array()) return false;
    bool kept = false;
    for (const auto& item : list) {
        if (!item.is_object()) continue;
        // value() throws when "txid" is present but not a text. Catching inside the loop costs
        // that one record instead of the whole list.
        try {
            // Both signs are needed to skip here; an origin alone does not rule a coin out.
            if (!read_txo_origin(item).empty() && txo_has_inscription_data(item)) continue;
            auto data = item.find("data");
            if (data != item.end() && data->is_object() &&
                (data->contains("bsv21") || data->contains("bsv20") || data->contains("insc")))
                continue;
            TwVornCoin coin;
            coin.txid = item.value("txid", std::string());
            auto vout = item.find("vout");
            coin.vout = 0;
            // A missing or non-numeric index means output 0, but a number that does not fit drops
            // the record, since it would name the wrong output.
            if (vout != item.end() && vout->is_number() && !json_number_as(*vout, coin.vout)) continue;
            int64_t sats = 0;
            auto s = item.find("satoshis");
            auto v = item.find("value");
            // "value" is tried only when "satoshis" is absent or does not fit. With neither, 0
            // fails the amount test below.
            if (!(s != item.end() && json_int64(*s, sats)) && !(v != item.end() && json_int64(*v, sats))) sats = 0;
            coin.value = sats;
            coin.height = -1;
            // The floor is higher than in parse_utxo_json: a 1-satoshi output is left out even
            // when its record shows no inscription.
            if (is_hex64(coin.txid) && coin.value > 1) {
                coins.push_back(std::move(coin));
                kept = true;
            }
        } catch (const json::exception&) {
            // a record of another shape is passed over
        }
    }
    return kept;
}

TxReply read_tx_outputs(const std::string& body, std::vector<TxOutputRow>& rows) {
    rows.clear();
    const json tx = json::parse(body, nullptr, false);
    if (tx.is_discarded()) return TxReply::not_json;
    if (!tx.is_object()) return TxReply::other_shape;
    auto vouts = tx.find("vout");
    if (vouts == tx.end() || !vouts->is_array()) return TxReply::other_shape;
    int32_t count = 0;
    for (const auto& item : *vouts) {
        // Advances before any skip, so positions stay true to the transaction: after a malformed
        // first element the second still gets index 1.
        const int32_t counted = count++;
        if (!item.is_object()) continue;
        TxOutputRow row;
        auto n = item.find("n");
        row.index = n != item.end() && n->is_number_integer() ? n->get<int32_t>() : counted;
        row.sats = vout_amount_sats(item);
        // An unreadable amount comes back as -1, so this one test drops it along with zero
        // outputs.
        if (row.sats <= 0) continue;
        auto script = item.find("scriptPubKey");
        if (script != item.end() && script->is_object()) {
            auto list = script->find("addresses");
            if (list != script->end() && list->is_array())
                for (const auto& a : *list)
                    if (a.is_string()) row.addresses.push_back(a.get<std::string>());
            // An address given in both forms is listed twice. adopt_tx_outputs copes, because its
            // pending check stops the second row.
            auto one = script->find("address");
            if (one != script->end() && one->is_string()) row.addresses.push_back(one->get<std::string>());
        }
        rows.push_back(std::move(row));
    }
    return TxReply::read;
}
