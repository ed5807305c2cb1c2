/*
 * Decides which coins must be held back from ordinary spending because they carry an inscription
 * or token. fetch_inscription_outpoints turns the indexer's two lists into a set of inscribed
 * outpoints and a set of plain ones, and store_inscription_index files them under the address with
 * the time and outcome. The two coin tests then answer from that stored index alone, treating
 * 1-satoshi coins as inscriptions when in doubt. The remaining functions read single records:
 * their content type, origin and identity certificates, looking in the record's own data and,
 * where needed, in its origin's.
 */
#include "wallet/inscription_index.h"

#include "core/json_members.h"
#include "core/json_read.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"
#include "wallet/tw_vorn_session.h"

#include <cctype>

namespace {

using clock_type = std::chrono::steady_clock;

// Strict, so at exactly 20 seconds the time counts as old. Both the failure window and the
// freshness of an index entry use this limit.
bool younger_than_20s(clock_type::time_point then, clock_type::time_point now) {
    return now - then < std::chrono::seconds(20);
}

bool failure_window_open(clock_type::time_point now) {
    return indexer_failed && younger_than_20s(indexer_failed_at, now);
}

// Adds the record's outpoint when its txid is 64 hex digits. Type errors reach the caller.
void add_record_outpoint(const nlohmann::json& item, std::unordered_set<std::string>& outpoints) {
    // value() gives the default only for an absent key; a txid of another type throws, which
    // fetch_inscription_outpoints catches.
    const std::string txid = item.value("txid", std::string());
    const int32_t vout = read_key<int32_t>(item, "vout", 0, nullptr);
    if (is_hex64(txid)) outpoints.insert(outpoint_key(txid, vout));
}

// Parsing runs with exceptions off, so malformed text comes back as a discarded value and is
// reported as false, just like a failed request.
bool get_json(const std::string& url, int timeout, nlohmann::json& doc) {
    std::string body, error;
    if (!http_get(url, body, error, timeout, false)) return false;
    doc = nlohmann::json::parse(body, nullptr, false);
    return !doc.is_discarded();
}

// The pointer leads into obj and is valid only as long as obj lives unchanged.
const nlohmann::json* object_member(const nlohmann::json& obj, const char* name) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(name);
    return it != obj.end() && it->is_object() ? &*it : nullptr;
}

// The origin object's "data", when the record has one.
const nlohmann::json* origin_data(const nlohmann::json& txo) {
    const nlohmann::json* origin = object_member(txo, "origin");
    if (!origin) return nullptr;
    auto it = origin->find("data");
    return it != origin->end() ? &*it : nullptr;
}

// The cast to unsigned char is needed because tolower is undefined for negative char values.
bool same_text_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

std::string data_content_type(const nlohmann::json& data) {
    const nlohmann::json* insc = object_member(data, "insc");
    const nlohmann::json* file = insc ? object_member(*insc, "file") : nullptr;
    return file ? string_member(*file, "type") : std::string();
}

// The origin's data is consulted whenever the record's own gives no type, not only when the record
// has no data. The contains test matters: operator[] on a const object must not be given an absent
// key.
std::string txo_content_type(const nlohmann::json& txo) {
    std::string type = txo.is_object() && txo.contains("data") ? data_content_type(txo["data"]) : std::string();
    if (type.empty())
        if (const nlohmann::json* inner = origin_data(txo)) type = data_content_type(*inner);
    return type;
}

// issue is written only on a match, so txo_identity_issue can try a second place without clearing
// anything in between.
bool read_identity_issue(const nlohmann::json& data, nlohmann::json& issue) {
    const nlohmann::json* insc = object_member(data, "insc");
    const nlohmann::json* body = insc ? object_member(*insc, "json") : nullptr;
    if (!body || string_member(*body, "protocol") != "TW-Identity" || string_member(*body, "type") != "id_issue") return false;
    issue = *body;
    return true;
}

bool txo_identity_issue(const nlohmann::json& txo, nlohmann::json& issue) {
    if (txo.is_object() && txo.contains("data") && read_identity_issue(txo["data"], issue)) return true;
    const nlohmann::json* inner = origin_data(txo);
    return inner && read_identity_issue(*inner, issue);
}

std::string certificate_kind_name(const std::string& kind) {
    static const std::pair<const char*, const char*> names[] = {
        {"id_age", "ID-age"},       {"id_addr", "ID-addr"},         {"id_photo", "ID-gov-photo"},
        {"id_bank", "ID-bank"},     {"id_paypal", "ID-paypal"},     {"id_code_sign", "code-signing-ID"},
        {"id_web_sign", "website-signing-ID"},
    };
    for (const auto& [k, name] : names)
        if (kind == k) return name;
    return {};
}

std::string certificate_label(const nlohmann::json& issue) {
    const std::string name = certificate_kind_name(string_member(issue, "kind"));
    if (name.empty()) return {};
    const std::string subject = string_member(issue, "subject");
    // Without a subject, or when the subject is the wallet's own key in either letter case, the
    // handle adds nothing and the bare name is returned.
    if (subject.empty() || same_text_ignoring_case(subject, tw_vorn.identity_pub)) return name;
    std::string handle = string_member(issue, "subject_handle");
    const size_t first = handle.find_first_not_of(" \t");
    // An all-blank handle must be caught first, as substr throws for a start of npos. For two
    // spaces, "bob" and one space, first is 2 and the last kept index 4, giving a length of 3.
    handle = first == std::string::npos ? std::string() : handle.substr(first, handle.find_last_not_of(" \t") - first + 1);
    // Trimming comes before the cut, so "bob@host" becomes "bob", and a handle that starts with
    // "@" becomes empty and falls back to the bare name.
    handle = cut_utf8(handle.substr(0, handle.find('@')), 32);
    return handle.empty() ? name : name + " (" + handle + ")";
}

std::string body_certificate_label(const std::string& body) {
    // These cheap tests spare the parser large or plainly different bodies. A body with white
    // space before the brace is turned away as well.
    if (body.empty() || body.size() > 200000 || body[0] != '{') return {};
    const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    // Here the document is the issue itself, not wrapped in insc.json as in an indexer record, so
    // read_identity_issue does not fit.
    if (!doc.is_object() || string_member(doc, "protocol") != "TW-Identity" || string_member(doc, "type") != "id_issue")
        return {};
    return certificate_label(doc);
}

std::string read_txo_origin(const nlohmann::json& txo) {
    if (!txo.is_object()) return {};
    auto origin = txo.find("origin");
    if (origin == txo.end() || origin->is_null()) return {};
    if (origin->is_string()) return origin->get<std::string>();
    if (origin->is_object()) return origin->value("outpoint", std::string());
    return {};
}

// A key whose value is null or a text does not count; the indexer's record must hold a real object
// there.
bool is_inscription_kind(const nlohmann::json& data) {
    if (!data.is_object()) return false;
    for (const char* kind : {"insc", "map", "bsv20", "bsv21"}) {
        auto it = data.find(kind);
        if (it != data.end() && it->is_object()) return true;
    }
    return false;
}

// Data of its own that is no inscription kind does not settle the matter; the origin's data is
// still looked at.
bool txo_has_inscription_data(const nlohmann::json& txo) {
    if (!txo.is_object()) return false;
    auto data = txo.find("data");
    if (data != txo.end() && !data->is_null() && is_inscription_kind(*data)) return true;
    auto origin = txo.find("origin");
    if (origin == txo.end() || !origin->is_object()) return false;
    auto inner = origin->find("data");
    return inner != origin->end() && !inner->is_null() && is_inscription_kind(*inner);
}

bool fetch_inscription_outpoints(const std::string& address, std::unordered_set<std::string>& outpoints,
                                 std::unordered_set<std::string>* plain) {
    // Cleared before the first possible return, so no result of an earlier call survives a
    // failure.
    outpoints.clear();
    if (plain) plain->clear();
    if (address.empty()) return false;
    nlohmann::json list;
    if (!get_json(ordinals_base + "/txos/address/" + address + "/unspent", 10, list) || !list.is_array()) return false;
    // Kept apart from the caller's set until both lists are read, so that a false return leaves
    // plain empty and token lots can still be taken out.
    std::unordered_set<std::string> listed_plain;
    try {
        for (const auto& item : list) {
            if (!item.is_object()) continue;
            const bool inscribed = txo_has_inscription_data(item);
            // A record with only one of the two signs, such as an origin without inscription data,
            // goes into neither set. If it is worth 1 satoshi, is_address_inscription then holds
            // it back for not being plain.
            if (!read_txo_origin(item).empty() && inscribed) add_record_outpoint(item, outpoints);
            else if (read_txo_origin(item).empty() && !inscribed) add_record_outpoint(item, listed_plain);
        }
    } catch (const nlohmann::json::exception&) {
        // A type error makes the whole listing fail, though outpoints may still hold records read
        // before it.
        return false;
    }
    nlohmann::json lots;
    // Lots count only while their "spend" is absent or empty, which marks them as unspent.
    if (get_json(ordinals_base + "/bsv20/" + address + "/unspent", 12, lots) && lots.is_array()) {
        try {
            for (const auto& item : lots)
                if (item.is_object() && item.value("spend", std::string()).empty()) add_record_outpoint(item, outpoints);
        } catch (const nlohmann::json::exception&) {
            // the token list only adds to the index; what it gave before the fault stays
        }
    }
    if (plain) {
        // A token lot can look plain in the first list, with no origin and no data. If the second
        // list named it, it is in outpoints by now and is left out here.
        for (const std::string& key : listed_plain)
            if (!outpoints.count(key)) plain->insert(key);
    }
    return true;
}

void store_inscription_index(const std::string& address, const std::unordered_set<std::string>& outpoints, bool ok,
                             const std::unordered_set<std::string>& plain) {
    const auto now = clock_type::now();
    // Removing the old entry first keeps one entry per address, which is_address_inscription
    // relies on when it stops at the first fresh match.
    std::erase_if(inscription_index, [&](const InscriptionIndexEntry& e) { return e.address == address; });
    inscription_index.push_back(
        InscriptionIndexEntry{address, outpoints, now, ok, ok ? plain : std::unordered_set<std::string>{}});
    // A success does not lower the flag: after one address fails, the window stays open for its 20
    // seconds even if another address is fetched well in between.
    if (!ok) {
        indexer_failed = true;
        indexer_failed_at = now;
    }
}

bool is_address_inscription(const std::string& address, const TwVornCoin& coin) {
    const auto now = clock_type::now();
    // Within the window the value alone decides, before any entry is read.
    if (failure_window_open(now)) return coin.value == 1;
    for (const auto& entry : inscription_index) {
        // A stale entry is passed over as if absent, which leads to the value rule at the end.
        if (entry.address != address || !younger_than_20s(entry.fetched_at, now)) continue;
        // With a fresh entry, a listed coin of 546 satoshis is an inscription and an unlisted one
        // is not; a 1-satoshi coin is free only if the fetch succeeded and named it plain.
        const std::string key = outpoint_key(coin.txid, coin.vout);
        if (entry.outpoints.count(key)) return true;
        // An unlisted 1-sat coin may be an ordinal the indexer has not seen yet: only a positive
        // "plain" answer lets it fund a payment.
        return coin.value == 1 && !(entry.ok && entry.plain.count(key));
    }
    return coin.value == 1;
}

// Without an address no fresh listing speaks for the coin, so a 1-satoshi coin that no entry lists
// is held back: an inscription the index has not seen must never be spent as fee or change.
bool is_known_inscription(const TwVornCoin& coin) {
    // Two rules in one line: a 1-satoshi coin gives true at once, and any other coin gives false
    // while the failure window is open.
    if (coin.value == 1 || failure_window_open(clock_type::now())) return coin.value == 1;
    const std::string key = outpoint_key(coin.txid, coin.vout);
    // All addresses are searched and fetched_at is ignored, so an old listing still protects a
    // larger coin.
    for (const auto& entry : inscription_index)
        if (entry.outpoints.count(key)) return true;
    return false;
}
