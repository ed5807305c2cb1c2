/*
 * Turns a letter or a plain address into the paymail its avatar is looked up by. Both entry points
 * try the contact mapping first, unless the address is long enough and already holds the house
 * host. The letter version then goes through further fallbacks where the first match wins, so
 * their order matters.
 */
#include "ui/avatar_lookup.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "mail/mail_settings.h"
#include "paymail/identity_helpers.h"

namespace {

bool holds_house(const std::string& a) { return !house_host.empty() && a.find("@" + house_host) != std::string::npos; }

bool ends_at_house(const std::string& a) {
    const std::string tail = "@" + house_host;
    // The strict size test needs at least one character before the "@", so the bare tail alone
    // fails.
    return !house_host.empty() && a.size() > tail.size() && a.compare(a.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string avatar_paymail_for(const Letter& letter) {
    const bool own = letter.outgoing || letter.sent_copy;
    const std::string a = bare_address(own ? letter.to : letter.from);
    if (!(a.size() >= 15 && holds_house(a))) {
        std::string mapped = paymail_for_address(a);
        if (!mapped.empty()) return mapped;
        if (equals_nocase(a, identity_paymail) && !identity_handle.empty()) return lower_copy(identity_handle);
    }
    if (!own) {
        const std::string home = bare_address(letter.home);
        if (ends_at_house(home)) return home;
    }
    if ((letter.folder == "skrit" || skrit_mode) && a.find('@') != std::string::npos) return a;
    if (!holds_house(a)) {
        for (const Contact& c : contacts) {
            if (c.paymail.find('@') == std::string::npos) continue;
            const std::string e = bare_address(c.email), p = bare_address(c.paymail);
            // The empty check keeps a contact without an email from matching a letter without an
            // address.
            if ((!e.empty() && e == a) || p == a) return p;
        }
        return {};
    }
    return a;
}

std::string avatar_request_address(const std::string& address) {
    std::string a = lower_copy(address);
    if (a.size() < 15 || !holds_house(a)) {
        std::string mapped = paymail_for_address(a);
        if (!mapped.empty()) a = mapped;
    }
    return a.find('@') == std::string::npos ? std::string() : a;
}
