/*
 * Registers one callback that, on an account switch, drops what the windows still hold for the
 * previous account.
 */
#include "ui/account_switch_handler.h"

#include "core/account.h"
#include "letters/whitelist_window.h"
#include "ui/paging_state.h"

namespace {

void on_account_switch() {
    close_whitelist_window();
    reset_paging(inbox_paging);
    reset_paging(sent_paging);
}

}  // namespace

void install_account_switch_handler() { set_account_switch_handler(on_account_switch); }
