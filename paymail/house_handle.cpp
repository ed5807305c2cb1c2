/*
 * Finds the house paymail that belongs to the same key as a paymail on another host.
 * house_handle_for_paymail reads that domain's capability document, fetches the key and the
 * claimed house name from its pki URL, and returns the name only if house_record_matches finds the
 * same key in the house's own record. Each step needs the result of the one before, and a failure
 * at any of them gives an empty text.
 */
#include "paymail/house_handle.h"

#include "core/json_members.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "paymail/bsvalias.h"
#include "paymail/paymail_http.h"

using nlohmann::json;

namespace {

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// 1 to 80 characters from `extra` and a-z, 0-9, with no "." or "-" at either end.
bool is_name_part(const std::string& text, const char* extra) {
    // Capital letters are refused, not converted. add_house_candidate lower-cases first, while
    // house_handle_for_paymail expects its argument in lower case already.
    if (text.empty() || text.size() > 80) return false;
    for (char end : {text.front(), text.back()})
        if (end == '.' || end == '-') return false;
    for (char c : text)
        if (!is_lower_alnum(c) && std::string(extra).find(c) == std::string::npos) return false;
    return true;
}

// Tests the shape only: at least 26 characters with a leading "1". The checksum is not computed.
bool is_legacy_1_address(const std::string& text) { return text.size() > 25 && text[0] == '1'; }

// The reply as a JSON object; a discarded value for a failed GET or a body that is not JSON.
json get_json(const std::string& url) {
    std::string body, error;
    // A discarded value is not an object, so lower_member reads it as empty and callers need no
    // separate error path.
    if (!paymail_http_get(url, body, error)) return json(json::value_t::discarded);
    return json::parse(body, nullptr, false);
}

// A string member lower-cased; empty when absent or of another type.
std::string lower_member(const json& doc, const char* key) {
    if (!doc.is_object()) return {};
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? lower_copy(it->get<std::string>()) : std::string();
}

// The house's id record of the candidate speaks for `key` and names where its letters and tolls go.
bool house_record_matches(const std::string& candidate, const std::string& key) {
    // An absent pubkey reads as empty and cannot match, because the caller has already refused an
    // empty key.
    json record = get_json("https://" + house_host + "/api/bsvalias/id/" + url_path_segment(candidate));
    return lower_member(record, "pubkey") == key && is_legacy_1_address(string_member(record, "skritAddress")) &&
           is_legacy_1_address(string_member(record, "tollAddress"));
}

}  // namespace

bool is_valid_house_paymail(const std::string& text) {
    if (house_host.empty()) return false;
    const std::string tail = "@" + house_host;
    // Requires at least one character before the tail. With a tail of 5 characters, a text of 8
    // leaves a name of 3, and a text of 5 is refused.
    if (text.size() <= tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
    return is_name_part(text.substr(0, text.size() - tail.size()), "+-._");
}

void add_house_candidate(std::vector<std::string>& list, const std::string& text) {
    const std::string lower = lower_copy(text);
    if (!is_valid_house_paymail(lower)) return;
    for (const std::string& have : list)
        if (have == lower) return;
    list.push_back(lower);
}

std::string own_domain_capability_url(const json& capabilities, const std::string& key, const std::string& alias,
                                      const std::string& domain) {
    if (!capabilities.is_object()) return {};
    auto it = capabilities.find(key);
    if (it == capabilities.end() || !it->is_string()) return {};
    const std::string url = fill_capability_template(it->get<std::string>(), alias, domain);
    const std::string base = "https://" + domain;
    // The slash is part of the comparison; without it the domain "a.b" would also accept a host
    // "a.bc". A port is refused for the same reason.
    if (url == base || url.compare(0, base.size() + 1, base + "/") == 0) return url;
    return {};
}

std::string house_handle_for_paymail(const std::string& paymail) {
    size_t at = paymail.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == paymail.size() || house_host.empty()) return {};
    const std::string alias = paymail.substr(0, at), domain = paymail.substr(at + 1);
    // A paymail already at the house needs no search.
    if (domain == house_host) return {};
    if (!is_name_part(alias, "+-._") || !is_name_part(domain, "-.")) return {};

    // The domain is asked directly, without the SRV lookup that resolve_paymail_destination makes.
    json document = get_json("https://" + domain + "/.well-known/bsvalias");
    if (!document.is_object()) return {};
    json capabilities = document.contains("capabilities") ? document["capabilities"] : json::object();
    std::string pki = own_domain_capability_url(capabilities, "pki", alias, domain);
    // The second key name is tried when "pki" is absent or its URL lies outside the domain.
    if (pki.empty()) pki = own_domain_capability_url(capabilities, "0c4339ef99c2f5cc", alias, domain);
    if (pki.empty()) return {};

    // The other host's key is what every house paymail must match; without it nothing is believed.
    json reply = get_json(pki);
    const std::string key = lower_member(reply, "pubkey");
    if (key.empty()) return {};
    std::vector<std::string> candidates;
    // A missing "house" member arrives as an empty text, which is not a valid house paymail. The
    // list then stays empty and the result is empty.
    add_house_candidate(candidates, lower_member(reply, "house"));
    for (const std::string& candidate : candidates)
        if (house_record_matches(candidate, key)) return candidate;
    return {};
}
