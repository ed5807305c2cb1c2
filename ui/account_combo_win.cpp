// The account box of the main window (combo box main_id::account): one entry per mail account.
#include "ui/main_commands_win.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "ui/theme_win.h"

#include <mutex>

void fill_account_combo() {
    HWND combo = main_window ? GetDlgItem(main_window, main_id::account) : nullptr;
    if (!combo) return;
    // Stays true for the whole refill, so code that reads it can tell this rebuild from a user's
    // choice; a return added before the last line would leave it set.
    account_combo_filling = true;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    {
        // One lock covers both the list and active_account, so the selected index belongs to the
        // entries just added.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (accounts.empty()) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"No email yet"));
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
            EnableWindow(combo, FALSE);
        } else {
            EnableWindow(combo, TRUE);
            for (const Account& a : accounts) {
                const std::wstring name = from_utf8(a.user.empty() ? std::string("(mailbox)") : a.user);
                SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            }
            // An index outside the list falls back to the first entry: with two accounts, -1 or 2
            // selects entry 0.
            const bool inside = active_account >= 0 && static_cast<size_t>(active_account) < accounts.size();
            SendMessageW(combo, CB_SETCURSEL, inside ? static_cast<WPARAM>(active_account) : 0, 0);
        }
    }
    account_combo_filling = false;
}
