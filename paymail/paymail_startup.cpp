/*
 * Fills one PaymailCalls table with the paymail functions and hands it over complete through
 * set_paymail_calls, so that the wallet engine can call them through the table.
 */
#include "paymail/paymail_startup.h"

#include "paymail/house_lookups.h"
#include "paymail/identity_claims.h"
#include "paymail/paymail_identity.h"
#include "paymail/paymail_registry.h"
#include "paymail/paymail_status.h"
#include "wallet/paymail_calls.h"

void install_paymail_calls() {
    PaymailCalls calls;
    calls.sync_paymail_alias = sync_paymail_alias;
    calls.set_avatar = set_avatar;
    calls.ordinals_address = ordinals_address;
    calls.reclaim_if_changed = reclaim_if_changed;
    calls.refresh_paymail_role = refresh_paymail_role;
    calls.emit_paymail_status = emit_paymail_status;
    calls.set_ord_address_all = set_ord_address_all;
    calls.resolve_handle = tw_vorn_resolve_handle;
    calls.names_for_pubkey = names_for_pubkey;
    // std::mutex is not recursive, so whoever calls this must not already hold last_claim_mutex.
    calls.clear_last_claim_key = [] {
        std::lock_guard<std::mutex> lock(last_claim_mutex);
        last_claim_key.clear();
    };
    set_paymail_calls(calls);
}
