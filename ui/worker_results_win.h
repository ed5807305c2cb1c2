// The main window's handlers of its workers' results (WM_APP+1 to WM_APP+22, besides the letter
// view's +6, +13, +14, +19 and +20 in letter_view_hooks_win.h, +11 in letter_actions_win.h, the
// avatar's +17 and the house handle's +22 in the identity strip, and the login check's +10, which the
// settings family applies through ui/settings_hooks_win.h). Each runs on
// the UI thread, applies its record under state_mutex where it changes shared lists, and frees it on
// every path.
#pragma once


#include <windows.h>


// Handles msg when it is one of the worker results here; false for any other message.
bool on_worker_result(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// The wallet, Skrit, payment, update and house-handle results (wallet_results_win.cpp); false for
// any other message.
bool on_wallet_result(HWND window, UINT msg, WPARAM wp, LPARAM lp);
