// The main window's commands besides those of the letter list (letter_list_commands_win.h) and of
// the settings family (the settings button and the account box, ui/settings_hooks_win.h): Connect,
// writing and replying, refresh, reload and paging, the page size, the mode
// switch, the held reply, and closing. UI thread only.
#pragma once

#include <windows.h>

// Handles WM_COMMAND when it is one of these; false for any other command.
bool on_main_command(HWND window, WPARAM wp, LPARAM lp);

// Set while fill_account_combo refills the account box, so that the refill is not taken for a choice
// (the account box's command reads it).
inline bool account_combo_filling = false;
