#include "dialogs/settings_commands_win.h"

#include "dialogs/key_windows_win.h"
#include "dialogs/mailbox_window_win.h"
#include "dialogs/run_at_startup_win.h"
#include "dialogs/settings_window_win.h"
#include "ui/controls_win.h"
#include "ui/popup_calls_win.h"
#include "ui/settings_hooks_win.h"
#include "ui/theme_win.h"

void install_settings_commands() {
    run_value_repair = migrate_run_value;
    popup_calls.open_settings_window = open_settings_window;
    popup_calls.use_account = use_account;
    popup_calls.refresh_after_account_change = refresh_after_account_change;
    popup_calls.show_mailbox_status = show_mailbox_status;
    popup_calls.show_version_line = [](const std::wstring& text) {
        if (!settings_window) return;
        HWND line = GetDlgItem(settings_window, 2122);
        SetWindowTextW(line, text.c_str());
        InvalidateRect(line, nullptr, TRUE);
    };
    popup_calls.fill_addresses_window = fill_addresses_window;
}
