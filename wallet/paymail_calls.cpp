/*
 * Holds the one table of paymail functions the wallet calls through, and the address-only resolver
 * that serves as its default.
 */
#include "wallet/paymail_calls.h"

#include "core/text_helpers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/tw_vorn_session.h"

namespace {

PaymailCalls calls_in_use;

}  // namespace

void set_paymail_calls(const PaymailCalls& calls) { calls_in_use = calls; }

const PaymailCalls& paymail_calls() { return calls_in_use; }

std::string resolve_p2pkh_only(WalletLock&, const std::string& text, std::string& error, bool) {
    error.clear();
    const std::string address = trim_blanks(text);
    uint8_t hash[20];
    // Only the success of the decode matters; the hash is discarded.
    if (base58check_decode(address, hash)) return address;
    error = "use a 1-address.";
    return {};
}
