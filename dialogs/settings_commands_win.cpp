/*
 * Plugs the settings dialogs' functions into the hooks that other code calls, and answers the main
 * window's commands for the settings button and the account combo box. The command handler returns
 * true for an id it has taken and false for another.
 */
#include "dialogs/settings_commands_win.h"

#include "dialogs/key_windows_win.h"
#include "dialogs/mailbox_window_win.h"
#include "dialogs/run_at_startup_win.h"
#include "dialogs/settings_window_win.h"
#include "ui/main_commands_win.h"
#include "ui/identity_strip_win.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"
#include "ui/settings_hooks_win.h"

#include <commctrl.h>

void install_settings_commands() {
    run_value_repair = migrate_run_value;
    login_check_result = on_login_check_result;
    addresses_refresh = fill_addresses_window;
    refill_pay_as_combo = fill_pay_as_combo;
    settings_command = [](HWND window, WPARAM wp, LPARAM lp) {
        switch (LOWORD(wp)) {
        case main_id::settings:
            open_settings_window(window);
            return true;
        case main_id::account:
            // Selection changes are ignored while account_combo_filling is set, yet the command
            // still counts as handled.
            if (HIWORD(wp) == CBN_SELCHANGE && !account_combo_filling) {
                LRESULT sel = SendMessageW(reinterpret_cast<HWND>(lp), CB_GETCURSEL, 0, 0);
                if (sel != CB_ERR) use_account(static_cast<int>(sel));
            }
            return true;
        }
        return false;
    };
}
