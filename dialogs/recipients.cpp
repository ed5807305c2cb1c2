/*
 * Converts recipient lists between emails and paymails, using the user's own addresses, a house
 * handle lookup and the contacts. The lookup can be asked during conversion, as convert_recipients
 * does, or beforehand: house_handle_queries collects the addresses, look_up_house_handles stores
 * the answers and known_house_handles turns them into a lookup for convert_recipients_with.
 */
#include "dialogs/recipients.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "letters/skrit_send.h"
#include "mail/mail_settings.h"
#include "paymail/house_handle.h"
#include "paymail/identity_helpers.h"
#include "paymail/payname_list.h"

#include <algorithm>
#include <vector>

namespace {

std::string domain_of(const std::string& address) {
    size_t at = address.find('@');
    return at == std::string::npos ? std::string() : address.substr(at + 1);
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

// Converting to paymails asks the house for this address before looking at the contacts.
bool asks_house_handle(const std::string& a) {
    // Conversion and house_handle_queries share this test, so for the same list the collected
    // addresses cover those the conversion asks about.
    std::string d = domain_of(a);
    return !d.empty() && d != house_host && !is_other_host_own_paymail(a);
}

}  // namespace

bool payname_entries_hold(const nlohmann::json& entries, const std::string& address) {
    if (address.find('@') == std::string::npos || !entries.is_array()) return false;
    for (const auto& e : entries) {
        if (!e.is_object()) continue;
        auto it = e.find("paymail");
        if (it != e.end() && it->is_string() && equals_nocase(it->get<std::string>(), address)) return true;
    }
    return false;
}

bool in_payname_list(const std::string& address) {
    if (address.find('@') == std::string::npos) return false;
    return payname_entries_hold(load_payname_list(), address);
}

bool is_other_host_own_paymail(const std::string& address) {
    size_t at = address.find('@');
    // Rejects text without an @ and text that ends with its first @, such as "ann@".
    if (at == std::string::npos || at + 1 >= address.size()) return false;
    if (address.substr(at + 1) == house_host) return false;
    return is_my_address(address) || in_payname_list(address);
}

// Pairs typed and converted entries by position and puts the user's own other-host paymails back
// in bare form. When the counts differ no pairing is possible, so the converted text is returned
// unchanged.
std::string keep_own_paymails(const std::string& typed, const std::string& converted) {
    std::vector<std::string> t = split_addresses(typed), c = split_addresses(converted);
    if (t.empty() || t.size() != c.size()) return converted;
    std::vector<std::string> out;
    for (size_t i = 0; i < t.size(); ++i) {
        std::string a = bare_address(t[i]);
        out.push_back(is_other_host_own_paymail(a) ? a : c[i]);
    }
    return join(out);
}

// Works entry by entry and joins the results. One entry that cannot be converted empties the whole
// result, so callers must look at error: an empty list also gives an empty result, but without an
// error.
std::string convert_recipients_with(const std::string& list, bool to_email, std::string& error,
                                    const HouseHandleLookup& house_handle) {
    error.clear();
    std::vector<std::string> out;
    for (const std::string& entry : split_addresses(list)) {
        std::string a = bare_address(entry);
        std::string d = domain_of(a);
        // Towards paymails, an own address or one with a house handle is kept as typed and never
        // reaches the contacts.
        if (!to_email && (is_other_host_own_paymail(a) ||
                          (asks_house_handle(a) && house_handle && !house_handle(a).empty()))) {
            out.push_back(entry);
            continue;
        }
        // Points into contacts, which must not change while it is in use. The first contact that
        // matches by either address wins.
        const Contact* found = nullptr;
        for (const Contact& c : contacts) {
            std::string e = bare_address(c.email), p = bare_address(c.paymail);
            if ((!e.empty() && e == a) || (!p.empty() && p == a)) {
                found = &c;
                break;
            }
        }
        if (found) {
            const std::string& target = to_email ? found->email : found->paymail;
            if (!target.empty()) {
                out.push_back(target);
                continue;
            }
        }
        // Without a usable contact, the domain decides: an outside address already serves as an
        // email and a house address as a paymail. A bare "ann" has no domain and ends in the
        // error.
        if (to_email ? (!d.empty() && d != house_host) : (!d.empty() && d == house_host)) {
            out.push_back(entry);
            continue;
        }
        error = to_email ? "That contact has no email." : "That contact has no paymail.";
        return {};
    }
    return join(out);
}

std::string convert_recipients(const std::string& list, bool to_email, std::string& error) {
    return convert_recipients_with(list, to_email, error, house_handle_for_paymail);
}

std::vector<std::string> house_handle_queries(const std::vector<std::string>& lists) {
    std::vector<std::string> out;
    for (const std::string& list : lists)
        for (const std::string& entry : split_addresses(list)) {
            std::string a = bare_address(entry);
            // An address that occurs in several lists is collected once, at its first appearance.
            if (asks_house_handle(a) && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
        }
    return out;
}

HouseHandles look_up_house_handles(const std::vector<std::string>& addresses, const HouseHandleLookup& lookup) {
    HouseHandles found;
    // A missing lookup records an empty handle, which conversion treats as no handle.
    for (const std::string& a : addresses) found[a] = lookup ? lookup(a) : std::string();
    return found;
}

HouseHandleLookup known_house_handles(const HouseHandles& found) {
    // The map is copied into the function, so the result stays valid after the caller's map is
    // gone. An address that was not looked up counts as having no handle.
    return [found](const std::string& paymail) {
        auto it = found.find(paymail);
        return it == found.end() ? std::string() : it->second;
    };
}
