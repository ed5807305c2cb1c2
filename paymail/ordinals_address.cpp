/*
 * Sorts recipients by domain: a name without one, or at the house, goes to the handle lookup,
 * while a paymail on another host is first exchanged for its verified house paymail, whose handle
 * the house is then asked about.
 */
#include "paymail/ordinals_address.h"

#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "paymail/house_handle.h"
#include "paymail/house_lookups.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_lock.h"

std::string ordinals_address_for(const std::string& recipient, const std::string& /*sender_paymail*/,
                                 std::string& error) {
    error.clear();
    size_t at = recipient.find('@');
    const std::string domain = at == std::string::npos ? std::string() : lower_copy(trim_blanks(recipient.substr(at + 1)));
    if (domain.empty() || domain == house_host) {
        std::unique_lock<std::recursive_mutex> lock(wallet_mutex);
        if (!tw_vorn_load_wallet()) {
            error = "no Vorn wallet. Create first.";
            return {};
        }
        // The lock is handed over so that the house request can run with it released.
        return tw_vorn_resolve_handle(lock, recipient, error, true);
    }
    const std::string house = house_handle_for_paymail(normalize_handle(recipient));
    std::string lookup_error;
    std::string address;
    // lookup_error is dropped, so a missing house paymail and a failed address lookup give the
    // same sentence.
    if (!house.empty()) address = resolve_house_handle(house.substr(0, house.rfind('@')), true, lookup_error);
    if (address.empty()) error = "That name has no ordinals address on the house paymail.";
    return address;
}
