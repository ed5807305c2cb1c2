/*
 * Asks the explorer for coin lists and for the presence of transactions. The list fetchers pass
 * each body to the readers in chain_replies, which come back to parse_utxo_json here, so paged and
 * unpaged lists share one set of coin rules. The presence checks judge the hex answer by its
 * length, and two of them then try the plain transaction path. They refuse a malformed txid before
 * any request is made.
 */
#include "wallet/chain_lookups.h"

#include "core/json_members.h"
#include "core/service_settings.h"
#include "wallet/chain_replies.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"

#include <limits>

namespace {

using nlohmann::json;

// The result points into the reply, which must outlive it. An empty array is a valid list, unlike
// nullptr.
const json* utxo_array(const json& reply) {
    if (reply.is_array()) return &reply;
    if (reply.is_object()) {
        auto it = reply.find("result");
        if (it != reply.end() && it->is_array()) return &*it;
    }
    return nullptr;
}

// A JSON number truncated towards zero, or the fallback for anything else.
template <class T>
T number_member(const json& item, const char* name, T fallback) {
    auto it = item.find(name);
    if (it == item.end() || !it->is_number()) return fallback;
    if (it->is_number_float()) {
        // a hostile reply's huge fraction must not reach an undefined conversion
        const double d = it->get<double>();
        // The bounds are one wider than the type because the cast cuts the fraction off. For
        // int32_t, 2147483647.5 passes and becomes 2147483647, while 2147483648.0 gives the
        // fallback.
        if (!(d > double(std::numeric_limits<T>::min()) - 1 && d < double(std::numeric_limits<T>::max()) + 1)) return fallback;
        return static_cast<T>(d);
    }
    return it->get<T>();
}

// `status_out` receives the answer's HTTP status, 0 when none came.
bool answered_longer_than(const std::string& url, int timeout, size_t min_chars, long* status_out) {
    std::string error;
    const HttpReply reply = http_get_reply(url, timeout, false, error);
    // Written before the body is judged, so tx_presence can tell a 404 from an answer that was
    // merely too short.
    if (status_out) *status_out = reply.answered() ? reply.status : 0;
    return error.empty() && reply.body.size() > min_chars;
}

bool answered_with_txid(const std::string& url, int timeout, long* status_out) {
    std::string error;
    const HttpReply reply = http_get_reply(url, timeout, false, error);
    if (status_out) *status_out = reply.answered() ? reply.status : 0;
    return error.empty() && reply.body.size() >= 4 && reply.body.find("txid") != std::string::npos;
}

}  // namespace

bool parse_utxo_json(const json& reply, std::vector<TwVornCoin>& coins) {
    const json* list = utxo_array(reply);
    if (!list) return false;
    for (const auto& item : *list) {
        if (!item.is_object()) continue;
        auto spent = item.find("isSpentInMempoolTx");
        // Only a boolean true drops the coin; a text "true" does not.
        if (spent != item.end() && spent->is_boolean() && spent->get<bool>()) continue;
        TwVornCoin coin;
        const std::string* txid = find_string_member(item, "tx_hash");
        if (!txid) txid = find_string_member(item, "txid");
        coin.txid = txid ? *txid : std::string();
        // "tx_pos" wins by being a number, so a position of 0 is honoured. A text there falls
        // through to "vout", and with neither the index is 0.
        auto pos = item.find("tx_pos");
        coin.vout = pos != item.end() && pos->is_number() ? number_member<int32_t>(item, "tx_pos", 0)
                                                           : number_member<int32_t>(item, "vout", 0);
        auto value = item.find("value");
        if (value != item.end() && value->is_number_integer()) coin.value = value->get<int64_t>();
        coin.height = number_member<int32_t>(item, "height", -1);
        if (is_hex64(coin.txid) && coin.value > 0) coins.push_back(std::move(coin));
    }
    return true;
}

bool fetch_utxo_list(const std::string& url, std::vector<TwVornCoin>& coins, std::string& error) {
    std::string body, http_error;
    if (!http_get(url, body, http_error, 10, false)) {
        error = http_error;
        return false;
    }
    // The shape is checked before the first coin is appended, so a bad list leaves coins as it
    // was.
    if (!read_utxo_list(body, coins)) {
        error = "bad utxo list";
        return false;
    }
    return true;
}

bool fetch_unspent_all(const std::string& address, std::vector<TwVornCoin>& coins, std::string& error) {
    const std::string base = woc_base + "/address/" + address + "/unspent/all";
    std::string token;
    bool read_any = false;
    for (int page = 0; page < 40; ++page) {
        // The token goes into a query string, where characters such as + or & would change its
        // meaning if left unencoded.
        std::string url = token.empty() ? base : base + "?token=" + percent_encode(token);
        std::string body, http_error;
        if (!http_get(url, body, http_error, 20, false)) {
            error = http_error;
            break;
        }
        // read_unspent_page overwrites token, so the old value is kept for the repeat test below.
        const std::string previous = token;
        const UnspentPage page_read = read_unspent_page(body, coins, token);
        if (page_read == UnspentPage::not_json) {
            error = "bad utxo list";
            break;
        }
        if (page_read == UnspentPage::other_shape) {
            // After a good page, another shape just ends the list without an error; on the first
            // page it is a failure.
            if (!read_any) error = "bad utxo list";
            break;
        }
        read_any = true;
        // An empty token marks the last page. A repeated one would fetch the same page again and
        // append its coins on each round up to the page limit.
        if (token.empty() || token == previous) break;
    }
    return read_any;
}

bool tx_on_chain(const std::string& txid) {
    if (!is_hex64(txid)) return false;
    if (answered_longer_than(woc_base + "/tx/" + txid + "/hex", 25, 20, nullptr)) return true;
    // False covers both an unknown transaction and an explorer that did not answer; tx_presence
    // separates the two.
    return answered_with_txid(woc_base + "/tx/" + txid, 25, nullptr);
}

int tx_presence(const std::string& txid) {
    if (!is_hex64(txid)) return 1;
    long status = 0;
    if (answered_longer_than(woc_base + "/tx/" + txid + "/hex", 12, 20, &status)) return 0;
    // A 404 settles it without a second request. A timeout or another status goes on to the plain
    // path.
    if (status == 404) return 1;
    if (answered_with_txid(woc_base + "/tx/" + txid, 12, &status)) return 0;
    if (status == 404) return 1;
    // Reached when neither request found the transaction and neither answered 404, so callers must
    // not take it as absence.
    return 2;
}

bool tx_seen_quick(const std::string& txid) {
    if (!is_hex64(txid)) return false;
    // A false result means only that nothing came in time, not that the transaction is unknown.
    return answered_longer_than(woc_base + "/tx/" + txid + "/hex", 2, 20, nullptr);
}
