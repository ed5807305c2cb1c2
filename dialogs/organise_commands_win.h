// The main window's commands that open the folder, calendar, rules and held whitelist windows, handed to the letter
// list's command handler at start-up. UI thread only.
#pragma once

// Sets popup_command (ui/letter_list_commands_win.h) to open these windows, hands the reply helpers
// to popup_calls and installs the write window's calls (install_write_commands).
void install_organise_commands();
