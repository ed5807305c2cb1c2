/*
 * Sorts the raw text that broadcast services send back into verdicts a sender can act on. JSON is
 * parsed with exceptions turned off, so broken text becomes a discarded value that fails the shape
 * tests. Words of refusal go through substring matchers that tell a conflict, a transaction
 * already held and missing inputs apart. read_arc_reply relies on these matchers and on the txid
 * comparison before it reports acceptance, and no state is kept between calls.
 */
#include "wallet/broadcast_replies.h"

#include "core/text_helpers.h"
#include "wallet/outpoints.h"

#include <nlohmann/json.hpp>

#include <initializer_list>

namespace {

using nlohmann::json;

// Text and needles are both lowered, so a needle may be written in either case. A hit inside a
// longer word counts too.
bool contains_any_icase(const std::string& text, std::initializer_list<const char*> needles) {
    const std::string low = lower_copy(text);
    for (const char* n : needles)
        if (low.find(lower_copy(n)) != std::string::npos) return true;
    return false;
}

}  // namespace

bool is_missing_inputs_error(const std::string& text) {
    return text.find("Missing inputs") != std::string::npos || text.find("missing inputs") != std::string::npos ||
           text.find("missingorspent") != std::string::npos;
}

bool is_double_spend_error(const std::string& text) {
    // The last text is broadcast_tx's own double-spend result, which callers outside the engine may
    // still test.
    return contains_any_icase(text, {"mempool-conflict", "double_spend", "double spend", "seen_in_orphan",
                                     "already spent in an unconfirmed transaction"});
}

bool is_already_known_error(const std::string& text) {
    return contains_any_icase(text, {"txn-already", "already have", "already known", "already in mempool",
                                     "already in the mempool"});
}

HouseAnswer read_house_reply(const std::string& reply, const std::string& txid) {
    const json j = json::parse(reply, nullptr, false);
    // A discarded parse result is not an object either, so broken JSON and a bare array both leave
    // here.
    if (!j.is_object()) return HouseAnswer::unclear;
    auto t = j.find("txid");
    // Tested before "ok", so "ok": true beside another transaction's txid gives other_txid, not
    // accepted. Without a txid text, "ok" alone decides.
    if (t != j.end() && t->is_string() && !same_txid(t->get<std::string>(), txid)) return HouseAnswer::other_txid;
    auto ok = j.find("ok");
    if (ok == j.end() || !ok->is_boolean()) return HouseAnswer::unclear;
    return ok->get<bool>() ? HouseAnswer::accepted : HouseAnswer::refused;
}

std::string woc_reply_txid(const std::string& reply) {
    size_t b = 0, e = reply.size();
    while (b < e && (reply[b] == '"' || reply[b] == ' ' || reply[b] == '\n')) ++b;
    while (e > b && (reply[e - 1] == '"' || reply[e - 1] == ' ' || reply[e - 1] == '\n' || reply[e - 1] == '\r')) --e;
    std::string text = reply.substr(b, e - b);
    // A quoted txid of 66 characters shrinks to 64 and returns here without a JSON parse. Only the
    // length is tested.
    if (text.size() == 64) return text;
    // The untrimmed reply is parsed, because the quotes stripped above are what make it a JSON
    // string.
    const json j = json::parse(reply, nullptr, false);
    if (j.is_string()) return j.get<std::string>();
    if (j.is_object()) {
        auto t = j.find("txid");
        if (t != j.end() && t->is_string()) return t->get<std::string>();
    }
    return text;
}

ArcVerdict read_arc_reply(const std::string& reply, const std::string& expected_txid) {
    ArcVerdict v;
    // A refusal in the service's own words: what they say of a conflict or of a transaction it
    // already holds is read here, once, from those words.
    auto refused_as = [&v](std::string said) {
        v.conflict = arc_status_reports_conflict(said);
        v.already_known = is_already_known_error(said);
        // Moved last, since both matchers above still read the text.
        v.error = std::move(said);
        return v;
    };
    const json j = json::parse(reply, nullptr, false);
    // An absent key passes with an empty text, while a key of another type fails. So "txStatus": 5
    // makes the whole reply malformed, but a reply with no "extraInfo" is read normally.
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
        if (reply.empty()) {
            v.error = "bad arc response";
            return v;
        }
        return refused_as(reply);
    }
    if (status == "REJECTED" || status == "DOUBLE_SPEND_ATTEMPTED" || status == "SEEN_IN_ORPHAN_MEMPOOL") {
        // REJECTED with "fee too low" gives "REJECTED: fee too low". The status stays in front so
        // that the conflict matcher still sees DOUBLE_SPEND_ATTEMPTED whatever the extra text
        // says.
        return refused_as(!extra.empty() && extra != status ? status + ": " + extra : status);
    }
    // Comes before the accepted list, so SEEN_ON_NETWORK with a missing-inputs note is still a
    // refusal.
    if (is_missing_inputs_error(extra)) return refused_as(extra);
    // With no txid in the reply the expected one stands in, and the status decides the outcome.
    if (returned.empty()) returned = expected_txid;
    if (!is_hex64(returned)) {
        v.error = "arc did not return a txid";
        return v;
    }
    // An answer about some other transaction is no evidence that this one was taken.
    if (!same_txid(returned, expected_txid)) {
        v.error = "arc answered with another txid (" + returned + ")";
        return v;
    }
    // Compared whole and in exact case: "mined" is not in the list and ends as a refusal.
    static const char* const accepted[] = {"RECEIVED",         "STORED",          "ANNOUNCED_TO_NETWORK",
                                           "REQUESTED_BY_NETWORK", "SENT_TO_NETWORK", "ACCEPTED_BY_NETWORK",
                                           "SEEN_ON_NETWORK",  "MINED",           "CONFIRMED"};
    for (const char* a : accepted)
        if (status == a) {
            v.accepted = true;
            return v;
        }
    if (extra.empty() && status.empty()) {
        v.error = "broadcast did not confirm";
        return v;
    }
    return refused_as(!extra.empty() ? extra : status);
}

bool arc_problem_status(const std::string& body, int64_t& status) {
    const json j = json::parse(body, nullptr, false);
    // A body that is not an object takes the same exit as one without a status.
    auto st = j.is_object() ? j.find("status") : j.end();
    if (st == j.end() || !st->is_number_integer()) return false;
    status = st->get<int64_t>();
    return true;
}

std::string arc_problem_text(const std::string& body) {
    int64_t status = 0;
    // Success here also proves that the body is an object, which the key lookups below build on.
    if (!arc_problem_status(body, status)) return {};
    const json j = json::parse(body, nullptr, false);
    auto text = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string out = "ARC " + std::to_string(status);
    if (!text("title").empty()) out += " " + text("title");
    // "extraInfo" wins over "detail". Status 465 with title "Fee too low" and only a detail "need
    // 50" gives "ARC 465 Fee too low: need 50".
    const std::string extra = text("extraInfo").empty() ? text("detail") : text("extraInfo");
    if (!extra.empty()) out += ": " + extra;
    // 466: ARC found a conflicting transaction for these inputs.
    if (status == 466) out = "DOUBLE_SPEND_ATTEMPTED: " + out;
    return out;
}

bool arc_status_reports_conflict(const std::string& body) { return contains_any_icase(body, {"DOUBLE_SPEND", "SEEN_IN_ORPHAN"}); }
