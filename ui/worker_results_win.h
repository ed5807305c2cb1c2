// The main window's handlers of its workers' results (core/worker_messages.h, up to
// kLastMainWindowMessage), besides the letter view's in letter_view_hooks_win.h, kStatusTextMessage in
// letter_actions_win.h, kAvatarMessage and kHousePaymailMessage in the identity strip, and
// kLoginCheckMessage, which the settings family applies through ui/settings_hooks_win.h. Each runs on
// the UI thread, applies its record under state_mutex where it changes shared lists, and frees it on
// every path.
#pragma once


#include <windows.h>


// Handles msg when it is one of the worker results here; false for any other message.
bool on_worker_result(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// The wallet, Skrit, payment, update and house-handle results (wallet_results_win.cpp); false for
// any other message.
bool on_wallet_result(HWND window, UINT msg, WPARAM wp, LPARAM lp);
