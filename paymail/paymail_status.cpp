/*
 * Re-reads the wallet's fields first, because the alias sync, the avatar and the event that follow
 * all take their values from tw_vorn.
 */
#include "paymail/paymail_status.h"

#include "core/service_settings.h"
#include "paymail/paymail_identity.h"
#include "wallet/balances.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_events.h"

void emit_paymail_status() {
    reload_wallet_fields();
    sync_paymail_alias(true);
    if (!tw_vorn.identity_pub.empty()) set_avatar(tw_vorn.ord_avatar);
    emit_wallet_event("[TW-VORN]", "paymail", house_paymail_of_alias(tw_vorn.paymail));
}
