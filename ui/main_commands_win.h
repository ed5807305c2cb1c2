// The main window's commands besides those of the letter list (letter_list_commands_win.h): the
// title-bar buttons, writing and replying, refresh, reload and paging, the page size, the mode
// switch, the account box, the held whitelist and reply, and closing. UI thread only.
#pragma once

#include <windows.h>

// Handles WM_COMMAND when it is one of these; false for any other command.
bool on_main_command(HWND window, WPARAM wp, LPARAM lp);

// Set while fill_account_combo refills the account box, so that the refill is not taken for a choice.
inline bool account_combo_filling = false;
