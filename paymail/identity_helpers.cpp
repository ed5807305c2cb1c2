/*
 * Decides by text comparison whether an address is the user's own or stands for the identity in
 * use, which is pay_as or, when that is empty, the wallet's house paymail. Contacts link e-mail
 * addresses to paymails; paymail_for_address follows that link and is_pay_as_address builds on it.
 * The remaining helpers map a list filter to a mail-check kind and cut the txid out of a wallet
 * reply.
 */
#include "paymail/identity_helpers.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "paymail/payname_list.h"
#include "wallet/session_ops.h"
#include "wallet/tw_vorn_wallet.h"

namespace {

// The text between the first "<" and the first ">" when both stand in that order, else the whole
// text; lower-cased.
std::string bare_lower(const std::string& text) {
    size_t open = text.find('<'), close = text.find('>');
    // "Ann <Ann@Host>" gives "ann@host".
    if (open != std::string::npos && close != std::string::npos && open < close)
        return lower_copy(text.substr(open + 1, close - open - 1));
    return lower_copy(text);
}

std::string trim_spaces(const std::string& text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

std::string current_identity() { return pay_as.empty() ? tw_vorn_house_paymail() : pay_as; }

}  // namespace

bool equals_nocase(const std::string& a, const std::string& b) {
    // Two empty texts do not count as equal, so an unset address matches nothing.
    return !a.empty() && lower_copy(a) == lower_copy(b);
}

bool is_house_paymail(const std::string& text) {
    if (house_host.empty()) return false;
    const std::string tail = "@" + house_host;
    // The comparison is case-sensitive, which is why paymail_for_address passes lower-case text.
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int pull_mode_for(int filter) { return filter >= 3 && filter <= 6 ? 0 : filter; }

int pull_mode() { return pull_mode_for(pull); }

std::string txid_from_wallet_reply(const std::string& wallet_reply) {
    const std::string mark = "success:";
    if (wallet_reply.compare(0, mark.size(), mark) != 0) return {};
    std::string rest = wallet_reply.substr(mark.size());
    // If only spaces follow the mark, the search gives npos and erase empties the text, which the
    // length test then turns down.
    rest.erase(0, rest.find_first_not_of(' '));
    rest = rest.substr(0, rest.find_first_of(" \r\n"));
    return rest.size() >= 64 ? rest : std::string();
}

std::vector<std::string> my_other_paymails() {
    std::vector<std::string> out;
    const std::string list = tw_vorn_other_host_paymails();
    size_t start = 0;
    // "a, ,b" gives "a" and "b": the middle piece trims to nothing and is skipped. An empty list
    // passes once and adds nothing.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string piece = trim_spaces(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) out.push_back(piece);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

bool is_my_address(const std::string& address) {
    if (address.empty() || !tw_vorn_is_ready()) return false;
    if (equals_nocase(address, tw_vorn_house_paymail())) return true;
    const std::string lower = lower_copy(address);
    for (const std::string& mine : my_other_paymails())
        if (lower_copy(mine) == lower) return true;
    return false;
}

std::string paymail_for_address(const std::string& address) {
    size_t at = address.rfind('@');
    if (address.empty() || at == std::string::npos) return {};
    if (!house_host.empty() && lower_copy(address.substr(at + 1)) == house_host) return {};
    const std::string key = bare_lower(address);
    for (const Contact& c : contacts) {
        if (bare_lower(c.email) != key) continue;
        const std::string paymail = bare_lower(c.paymail);
        // A matching contact without a house paymail does not end the search; a later one with the
        // same e-mail may have it.
        if (is_house_paymail(paymail)) return paymail;
    }
    return {};
}

bool is_pay_as_address(const std::string& address) {
    if (address.empty()) return false;
    // With neither pay_as nor a house paymail this is empty, and every test below fails.
    const std::string me = current_identity();
    if (equals_nocase(address, me)) return true;
    // Unlike paymail_for_address, this also accepts a contact's paymail on another host.
    for (const Contact& c : contacts)
        if (equals_nocase(c.email, me) && equals_nocase(c.paymail, address)) return true;
    if (equals_nocase(address, paymail_for_address(me))) return true;
    // The remembered pair counts only while it belongs to the current identity; after a switch of
    // identity it is ignored.
    if (!identity_handle.empty() && equals_nocase(identity_paymail, me)) return equals_nocase(address, identity_handle);
    return false;
}
