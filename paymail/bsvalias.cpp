/*
 * Turns what the user typed into one address to pay. tw_vorn_resolve_recipient sends a text with
 * "@" to resolve_paymail_destination and anything else to the wallet's own handle lookup. The
 * paymail path finds the host, reads its capabilities, posts to a destination URL and passes the
 * reply through parse_p2p_destination. What a host sends is checked on the way: capability URLs
 * must lie on the host asked or on the paymail domain, and scripts and amounts must fit before an
 * address is returned.
 */
#include "paymail/bsvalias.h"

#include "core/text_helpers.h"
#include "paymail/house_lookups.h"
#include "paymail/paymail_http.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/http_client.h"
#include "wallet/p2p_notices.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_lock.h"

#include <chrono>
#include <limits>

using nlohmann::json;

namespace {

const char kNoAddress[] = "that paymail host did not return a payment address";
const char kOtherAmount[] = "that paymail host returned a different amount";
// 20 outputs pass and 21 are refused before any element is looked at, which bounds the work a
// reply can cause.
constexpr size_t kMaxOutputs = 20;

// The address of a P2PKH locking script given in hex; empty for any other script.
std::string p2pkh_script_address(const std::string& script_hex) {
    // The 25 bytes are 76 A9 14, a 20-byte key hash, then 88 AC. Bytes 3 to 22 are therefore the
    // hash, and version 0 gives the mainnet form that starts with "1".
    Bytes script = hex_decode(script_hex);
    if (script.size() != 25 || script[0] != 0x76 || script[1] != 0xA9 || script[2] != 0x14 || script[23] != 0x88 ||
        script[24] != 0xAC)
        return {};
    return base58check_encode(0, Bytes(script.begin() + 3, script.begin() + 23));
}

// The outputs form; false with the sentence when an element is refused.
bool parse_outputs(const json& list, int64_t amount, std::vector<PaymailOutput>& outputs, std::string& error) {
    if (list.empty()) {
        error = kNoAddress;
        return false;
    }
    if (list.size() > kMaxOutputs) {
        error = "that paymail host asked for too many outputs";
        return false;
    }
    // Outputs are collected here and moved to the caller only after the total matches, so a
    // refusal halfway leaves no partial list behind.
    std::vector<PaymailOutput> found;
    int64_t total = 0;
    for (const json& item : list) {
        if (!item.is_object()) {
            error = kNoAddress;
            return false;
        }
        int64_t sats = 0;
        if (auto it = item.find("satoshis"); it != item.end()) {
            if (!it->is_number_integer()) {
                error = kNoAddress;
                return false;
            }
            // JSON integers may exceed int64_t. The comparison is made unsigned before the value
            // is narrowed, so a huge number is refused as such and not by way of its converted
            // value.
            if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(amount)) {
                error = kOtherAmount;
                return false;
            }
            sats = it->get<int64_t>();
        }
        // Comparing with what is left avoids a sum that could overflow. With amount 10 and total
        // 7, at most 3 more is accepted. A missing "satoshis" leaves 0 and is refused here too.
        if (sats < 1 || sats > amount - total) {
            error = kOtherAmount;
            return false;
        }
        std::string script;
        if (auto it = item.find("script"); it != item.end()) {
            if (!it->is_string()) {
                error = kNoAddress;
                return false;
            }
            script = it->get<std::string>();
        }
        std::string address = p2pkh_script_address(script);
        if (address.empty()) {
            error = kNoAddress;
            return false;
        }
        total += sats;
        found.push_back({address, sats});
    }
    // The loop only stops a total that is too high; this catches one that is too low, such as 4 +
    // 5 for an amount of 10.
    if (total != amount) {
        error = kOtherAmount;
        return false;
    }
    outputs = std::move(found);
    return true;
}

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Without a sender both the handle and the name become "payer". A sender with "@" gives its alias
// as the name and its full text as the handle.
std::string basic_request_body(const std::string& sender) {
    std::string name = sender.substr(0, sender.find('@'));
    if (name.empty()) name = "payer";
    json body = {{"amount", 1},
                 {"dt", now_ms()},
                 {"purpose", "payment"},
                 {"senderHandle", sender.empty() ? name : sender},
                 {"senderName", name}};
    try {
        return body.dump();
    } catch (...) {
        return {};  // a sender that is not valid UTF-8 sends no basic request
    }
}

}  // namespace

bool is_paymail_domain(const std::string& text) {
    if (text.size() < 3 || text.size() > 253) return false;
    if (text.front() == '.' || text.back() == '.' || text.find("..") != std::string::npos) return false;
    if (text.find('.') == std::string::npos) return false;
    for (char c : text)
        if (!is_alnum(c) && c != '-' && c != '.') return false;
    return true;
}

bool is_paymail_alias(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!is_alnum(c) && c != '+' && c != '-' && c != '.' && c != '_') return false;
    return true;
}

// The best priority is updated only after the target has passed the domain check, so a malformed
// target cannot shut out a usable record of a higher number. Priorities 10, 5, 7, 5 take the
// first, then the second, skip the 7 and end with the last.
std::string pick_bsvalias_srv_target(const std::vector<SrvRecord>& records) {
    std::string answer;
    unsigned best = 65535;
    for (const SrvRecord& r : records) {
        if (r.type != 33 || !r.has_target || r.port != 443 || r.priority > best) continue;
        std::string target = r.target;
        while (!target.empty() && target.back() == '.') target.pop_back();
        target = lower_copy(target);
        if (!is_paymail_domain(target)) continue;
        answer = target;
        best = r.priority;
    }
    return answer;
}

std::string fill_capability_template(const std::string& url_template, const std::string& alias,
                                     const std::string& domain) {
    // One pass over the template: a host's document of marks costs time in step with its size.
    static const std::string alias_mark = "{alias}", domain_mark = "{domain.tld}";
    std::string url;
    url.reserve(url_template.size());
    // Text before this position is already in the result. Inserted values are never searched, so a
    // mark inside an alias or domain would not be expanded again.
    size_t from = 0;
    for (size_t at = url_template.find('{'); at != std::string::npos; at = url_template.find('{', at)) {
        const std::string* value = nullptr;
        size_t mark_size = 0;
        if (url_template.compare(at, alias_mark.size(), alias_mark) == 0) {
            value = &alias;
            mark_size = alias_mark.size();
        } else if (url_template.compare(at, domain_mark.size(), domain_mark) == 0) {
            value = &domain;
            mark_size = domain_mark.size();
        }
        if (!value) {
            // A "{" that starts no known mark stays as it is: only the search moves on, and the
            // character is copied later with the text around it.
            ++at;
            continue;
        }
        url.append(url_template, from, at - from);
        url += *value;
        from = at += mark_size;
    }
    url.append(url_template, from, std::string::npos);
    return url;
}

bool capability_url_on_host(const std::string& url, const std::string& host) {
    const std::string scheme = "https://";
    if (host.empty() || url.compare(0, scheme.size(), scheme) != 0) return false;
    // The scheme takes 8 characters, so for a host of 11 the slash is at 19 and 19 - 8 = 11
    // characters are taken. Without a slash the count is npos - 8, which substr cuts to the end of
    // the text. A port, or a query without a slash before it, stays in the authority and makes the
    // comparison fail.
    std::string authority = url.substr(scheme.size(), url.find('/', scheme.size()) - scheme.size());
    return authority.find('@') == std::string::npos && authority == host;
}

std::string capability_url(const json& capabilities, const std::string& key, const std::string& alias,
                           const std::string& domain, const std::string& srv_host) {
    if (!capabilities.is_object()) return {};
    auto it = capabilities.find(key);
    if (it == capabilities.end() || !it->is_string()) return {};
    // The marks are filled before the host is checked, because a template may carry "{domain.tld}"
    // in its authority. The check must see the URL that will really be called.
    std::string url = fill_capability_template(it->get<std::string>(), alias, domain);
    return capability_url_on_host(url, srv_host) || capability_url_on_host(url, domain) ? url : std::string();
}

bool parse_p2p_destination(const std::string& reply, int64_t amount, std::vector<PaymailOutput>& outputs,
                           std::string& error) {
    outputs.clear();
    error.clear();
    json doc = json::parse(reply, nullptr, false);
    if (doc.is_object()) {
        // The first form present decides. A refused "outputs" list does not fall back to "output",
        // and a string "output" that is not P2PKH does not fall back to "address".
        if (auto it = doc.find("outputs"); it != doc.end() && it->is_array()) return parse_outputs(*it, amount, outputs, error);
        if (auto it = doc.find("output"); it != doc.end() && it->is_string()) {
            std::string address = p2pkh_script_address(it->get<std::string>());
            if (!address.empty()) {
                outputs.push_back({address, amount});
                return true;
            }
        } else if (auto a = doc.find("address"); a != doc.end() && a->is_string()) {
            std::string address = a->get<std::string>();
            uint8_t hash[20];
            // The decoded hash is not used; decoding only serves to refuse a text that is not a
            // valid address.
            if (!address.empty() && base58check_decode(address, hash)) {
                outputs.push_back({address, amount});
                return true;
            }
        }
    }
    error = kNoAddress;
    return false;
}

std::string resolve_paymail_destination(const std::string& alias, const std::string& domain, const std::string& sender,
                                        std::string& error) {
    error.clear();
    const std::string paymail = alias + "@" + domain;
    std::string host = bsvalias_srv_lookup(domain);
    // An empty SRV answer fails this test as well, so no SRV record simply means asking the
    // paymail domain.
    if (!is_paymail_domain(host)) host = domain;
    std::string body, http_error;
    if (!paymail_http_get("https://" + host + "/.well-known/bsvalias", body, http_error) && host != domain) {
        // The host variable changes along with the request, because the capability URLs below are
        // compared with the host that was asked last. The outcome of this second GET is judged by
        // whether capabilities can be read from the body.
        host = domain;
        paymail_http_get("https://" + domain + "/.well-known/bsvalias", body, http_error);
    }
    // Parsing without exceptions gives a discarded value for bad JSON. That is not an object, so
    // the capabilities stay empty and the error below is returned.
    json doc = json::parse(body, nullptr, false);
    json capabilities = json::object();
    if (doc.is_object() && doc.contains("capabilities")) capabilities = doc["capabilities"];
    if (!capabilities.is_object() || capabilities.empty()) {
        error = "could not resolve " + paymail;
        return {};
    }
    const std::string p2p = capability_url(capabilities, "2a40af698840", alias, domain, host);
    const std::string basic = capability_url(capabilities, "paymentDestination", alias, domain, host);
    std::string reply;
    bool answered = false;
    if (!p2p.empty()) answered = http_post_json(p2p, "{\"satoshis\":1}", reply, http_error, 12, 1);
    // The basic form is tried when the host offers no usable P2P URL or the P2P post failed. A P2P
    // reply that arrived but is refused by the parser ends the lookup instead.
    if (!answered && !basic.empty()) {
        const std::string request = basic_request_body(sender);
        answered = !request.empty() && http_post_json(basic, request, reply, http_error, 12, 1);
    }
    if (!answered) {
        error = "could not resolve " + paymail;
        return {};
    }
    std::vector<PaymailOutput> outputs;
    if (!parse_p2p_destination(reply, 1, outputs, error) || outputs.empty()) return {};
    // The reply is parsed again because parse_p2p_destination hands back only the outputs. The
    // reference is optional, and without it no notice is registered.
    json parsed = json::parse(reply, nullptr, false);
    std::string reference;
    if (parsed.is_object() && parsed.contains("reference") && parsed["reference"].is_string())
        reference = parsed["reference"].get<std::string>();
    const std::string receive = capability_url(capabilities, "5f1323cddf31", alias, domain, host);
    // Registered now, before any payment exists, because the caller receives only the address and
    // the reference would be lost with this reply.
    if (!reference.empty() && !receive.empty())
        register_p2p_notice(outputs[0].address, receive, reference, sender, outputs[0].sats);
    if (outputs.size() != 1) {
        error = "that paymail host asked for more than one output";
        return {};
    }
    return outputs[0].address;
}

std::string tw_vorn_resolve_recipient(const std::string& recipient, const std::string& sender, std::string& error) {
    error.clear();
    const std::string n = normalize_handle(recipient);
    if (n.empty()) {
        error = "enter a handle, paymail, or 1-address.";
        return {};
    }
    // The first "@" splits the text, so a second one lands in the domain part and is refused by
    // the grammar check.
    size_t at = n.find('@');
    if (at != std::string::npos) {
        const std::string alias = n.substr(0, at), domain = n.substr(at + 1);
        if (is_paymail_alias(alias) && is_paymail_domain(domain))
            return resolve_paymail_destination(alias, domain, sender, error);
        error = "could not resolve that paymail";
        return {};
    }
    // Taken only after the paymail branch has returned, so requests to other hosts never run under
    // this lock. It is handed on by reference so the callee can release it. The mutex is
    // recursive: if the caller also held it, that release would not free it for other threads.
    std::unique_lock<std::recursive_mutex> lock(wallet_mutex);
    if (!tw_vorn_load_wallet()) {
        error = "no Vorn wallet. Create first.";
        return {};
    }
    return tw_vorn_resolve_handle(lock, n, error, false);
}
