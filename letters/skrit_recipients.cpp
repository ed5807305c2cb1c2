/*
 * Looks up paymails at the house service and picks out of their id records what sending and
 * reading Skrit letters need. For sending, resolve_skrit_recipient chooses the name to ask,
 * fetches its record through read_paymail_record, and takes the fields through
 * read_skrit_recipient_fields, which relies on read_toll_fields. For the inbox, published_pubkey
 * and letter_is_for_me share the caller's PubkeyCache, which remembers failed lookups as empty
 * keys, so one run does not ask for them again. The wallet lock is taken here only for a missing
 * ord address, after the record has been read.
 */
#include "letters/skrit_recipients.h"

#include "core/json_members.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "mail/mail_settings.h"
#include "mail/web_get.h"
#include "paymail/bsvalias.h"
#include "paymail/house_handle.h"
#include "paymail/house_lookups.h"
#include "paymail/identity_helpers.h"
#include "paymail/paymail_http.h"
#include "wallet/session_ops.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_lock.h"

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

constexpr int64_t kMaxI64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinI64 = std::numeric_limits<int64_t>::min();

// A handle, or alias@domain, of the paymail grammar; anything else never reaches a URL.
bool is_lookup_name(const std::string& text) {
    size_t at = text.find('@');
    if (at == std::string::npos) return is_paymail_alias(text);
    return is_paymail_alias(text.substr(0, at)) && is_paymail_domain(text.substr(at + 1));
}

// strtoll's reading of a decimal prefix (blanks, a sign, digits), without its locale, saturating.
int64_t leading_integer(const std::string& text) {
    // Reads "12abc" as 12, "0.9" as 0 and "--5" as 0, since only one sign is skipped.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Negative numbers are built downward, because the lowest 64-bit value has no positive
        // counterpart to negate.
        if (negative) {
            if (value < (kMinI64 + digit) / 10) return kMinI64;
            value = value * 10 - digit;
        } else {
            // Tests before multiplying, as signed overflow is undefined. With value
            // 922337203685477580, a next digit 7 still fits and gives the maximum, while 8 lowers
            // the limit to 922337203685477579 and saturates.
            if (value > (kMaxI64 - digit) / 10) return kMaxI64;
            value = value * 10 + digit;
        }
    }
    return value;
}

bool read_minimum(const json& value, int64_t& out) {
    if (value.is_number_unsigned()) {
        uint64_t u = value.get<uint64_t>();
        // Saturating keeps a huge minimum readable, so resolve_skrit_recipient reports a toll
        // above 1 BSV instead of an unpublished address.
        out = u > static_cast<uint64_t>(kMaxI64) ? kMaxI64 : static_cast<int64_t>(u);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<int64_t>();
        return true;
    }
    if (value.is_number_float()) {
        // -0.5 is cut to 0 and passes the negative test in read_toll_fields; -1.5 is cut to -1 and
        // fails it.
        double d = std::trunc(value.get<double>());
        if (std::isnan(d)) return false;
        // 2^63 is exact as a double; at or past it the value does not fit
        if (d >= 9223372036854775808.0) out = kMaxI64;
        else if (d <= -9223372036854775808.0) out = kMinI64;
        else out = static_cast<int64_t>(d);
        return true;
    }
    if (value.is_string()) {
        out = leading_integer(value.get_ref<const std::string&>());
        return true;
    }
    return false;
}

// An "@" with at least one character on each side of the first one.
bool has_paymail_shape(const std::string& text) {
    size_t at = text.find('@');
    return at != std::string::npos && at > 0 && at + 1 < text.size();
}

// Callers check has_paymail_shape first; without an "@" the whole text would come back as the
// domain.
std::string domain_of(const std::string& text) { return lower_copy(text.substr(text.find('@') + 1)); }

// Null means not asked yet, while a pointer to an empty string means asked without an answer. The
// pointer goes into the vector, so any later append can invalidate it.
const std::string* cached(const PubkeyCache& cache, const std::string& key) {
    for (const auto& [k, v] : cache)
        if (k == key) return &v;
    return nullptr;
}

}  // namespace

json read_paymail_record(const std::string& paymail, std::string& error) {
    error.clear();
    if (!house_host.empty() && is_lookup_name(paymail)) {
        WebReply answer = web_get_reply("https://" + house_host + "/api/bsvalias/id/" + url_path_segment(paymail), true,
                                       paymail_reply_limit);
        json record = json::parse(answer.body, nullptr, false);
        // An empty object counts as a reply here; the callers that need fields refuse it
        // themselves.
        if (!answer.body.empty() && record.is_object()) return record;
    }
    error = "Could not read that paymail.";
    return json();
}

bool read_toll_fields(const json& record, std::string& skrit_address, std::string& toll_address, int64_t& minimum) {
    if (!record.is_object()) return false;
    const std::string* skrit = find_string_member(record, "skritAddress");
    const std::string* toll = find_string_member(record, "tollAddress");
    auto min_it = record.find("skritMin");
    if (!skrit || !toll || skrit->empty() || toll->empty() || min_it == record.end()) return false;
    int64_t value = 0;
    if (!read_minimum(*min_it, value) || value < 0) return false;
    skrit_address = *skrit;
    toll_address = *toll;
    minimum = value;
    return true;
}

void add_paymail_candidate(std::vector<std::string>& list, const std::string& paymail) {
    // A failed house lookup arrives as an empty text and is dropped, which leaves the list empty
    // for resolve_skrit_recipient to notice.
    if (paymail.empty() || paymail.find('@') == std::string::npos) return;
    for (const std::string& have : list)
        if (equals_nocase(have, paymail)) return;
    list.push_back(paymail);
}

bool read_skrit_recipient_fields(const json& record, SkritRecipient& out) {
    if (!record.is_object() || record.empty()) return false;
    // The toll fields land here first, since the pubkey can still be missing and `out` must then
    // stay untouched.
    SkritRecipient read;
    if (!read_toll_fields(record, read.skrit_address, read.toll_address, read.skrit_min)) return false;
    const std::string* pubkey = find_string_member(record, "pubkey");
    if (!pubkey || pubkey->empty()) return false;
    out.pubkey = *pubkey;
    out.skrit_address = read.skrit_address;
    out.toll_address = read.toll_address;
    if (const std::string* ord = find_string_member(record, "ordAddress")) out.ord_address = *ord;
    out.skrit_min = read.skrit_min;
    return true;
}

bool resolve_skrit_recipient(const std::string& recipient, SkritRecipient& out, std::string& error) {
    error.clear();
    // The reset matters beyond tidiness: a record without "ordAddress" leaves that field alone,
    // and the wallet lookup below starts only when it is empty.
    out = SkritRecipient{};
    if (!has_paymail_shape(recipient)) {
        error = "The letter needs a paymail.";
        return false;
    }
    std::vector<std::string> candidates;
    if (!house_host.empty() && domain_of(recipient) == house_host) {
        candidates.push_back(recipient);
    } else {
        // Only a house paymail whose id record carries the key the other host publishes for the
        // recipient is sealed to and paid.
        add_paymail_candidate(candidates, house_handle_for_paymail(lower_copy(recipient)));
        if (candidates.empty()) {
            error = "That name has no house paymail.";
            return false;
        }
    }
    bool any_record = false;
    for (const std::string& candidate : candidates) {
        std::string read_error;
        json record = read_paymail_record(candidate, read_error);
        // An unreadable record does not set any_record, which later separates "could not read"
        // from "has not published".
        if (!record.is_object() || record.empty()) continue;
        any_record = true;
        if (!read_skrit_recipient_fields(record, out)) continue;
        if (out.ord_address.empty()) {
            WalletLock lock(wallet_mutex);
            if (tw_vorn_load_wallet()) {
                // This error is dropped on purpose of the flow: without an ord address the
                // recipient still resolves, with the field empty.
                std::string ord_error;
                std::string ord = tw_vorn_resolve_handle(lock, candidate, ord_error, true);
                if (!ord.empty()) out.ord_address = ord;
            }
        }
        // 100000000 passes and 100000001 is refused. `out` is already filled at this point, so
        // callers must go by the return value.
        if (out.skrit_min > kMaxSkritToll) {
            error = "Their toll is above 1 BSV.";
            return false;
        }
        return true;
    }
    error = any_record ? "That paymail has not published a Skrit address." : "Could not read that paymail.";
    return false;
}

std::string published_pubkey(const std::string& paymail, PubkeyCache& cache) {
    // The cache ignores case but the request keeps the spelling given, so the first spelling asked
    // in a run decides the answer for the others.
    const std::string key = lower_copy(paymail);
    if (const std::string* value = cached(cache, key)) return *value;
    std::string error, value;
    json record = read_paymail_record(paymail, error);
    if (record.is_object())
        if (const std::string* pubkey = find_string_member(record, "pubkey")) value = *pubkey;
    cache.emplace_back(key, value);
    return value;
}

int letter_is_for_me(const std::string& to, const std::string& own_key, PubkeyCache& cache) {
    const std::string t = lower_copy(trim_spaces_tabs(to));
    if (own_key.empty() || !has_paymail_shape(t)) return -1;
    // The wallet's own name and the other paymails are compared first, so a match there needs no
    // published key.
    const std::string mine = lower_copy(tw_vorn_house_paymail());
    if (!mine.empty() && t == mine) return 1;
    for (const std::string& other : my_other_paymails())
        if (equals_nocase(other, t)) return 1;
    // The prefix keeps these lower-cased keys apart from the entries of published_pubkey, which
    // hold the key as published under the plain paymail.
    const std::string key = "to:" + t;
    const std::string* value = cached(cache, key);
    if (!value) {
        const std::string handle = domain_of(t) == house_host ? t : house_handle_for_paymail(t);
        // published_pubkey may append its own entry to the same cache before this one is added, so
        // the pointer is looked up afresh afterwards.
        cache.emplace_back(key, handle.empty() ? std::string() : lower_copy(published_pubkey(handle, cache)));
        value = cached(cache, key);
    }
    // A missing key says nothing about the owner, so the answer is "cannot tell" and not "somebody
    // else".
    if (value->empty()) return -1;
    return *value == own_key ? 1 : 0;
}

std::string house_paymail_for(const std::string& sender) {
    const std::string a = lower_copy(bare_address(sender));
    if (is_house_paymail(a)) return a;
    const std::string m = paymail_for_address(a);
    if (is_house_paymail(m)) return m;
    const std::string handle = lower_copy(identity_handle);
    // The found handle is used only if the sender is the identity's own paymail; for another
    // sender it would name the wrong house account.
    if (!handle.empty() && equals_nocase(identity_paymail, a) && is_house_paymail(handle)) return handle;
    // This step does not compare with the sender. If the wallet has no house paymail either, the
    // bare address is returned, so the result need not be at the house domain.
    const std::string w = lower_copy(tw_vorn_house_paymail());
    if (is_house_paymail(w)) return w;
    return a;
}
