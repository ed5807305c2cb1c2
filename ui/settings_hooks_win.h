// What the main window and start-up call of the settings family (the mailbox, settings, addresses
// windows and the autostart value), which lives in the layer above and sets these at start-up,
// before the main window exists. Each is null until then and does nothing. UI thread only.
#pragma once

#include <windows.h>

#include <functional>

// Start-up repair of the autostart value, run by prepare_process.
inline void (*run_value_repair)() = nullptr;
// The main window's commands of that family (the settings button, the account combo box): true
// when the command was one of them.
inline std::function<bool(HWND window, WPARAM wp, LPARAM lp)> settings_command;
// kLoginCheckMessage: the login check's result record, which the hook applies and frees.
inline void (*login_check_result)(LPARAM record) = nullptr;
// A balance report arrived (kBalanceMessage): the open addresses window shows the addresses again.
inline void (*addresses_refresh)() = nullptr;
