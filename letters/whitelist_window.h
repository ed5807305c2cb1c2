// The held-mail whitelist window of the toll settings. Only what the rest of the program needs of it
// here: its handle and a way to close it. UI thread only.
#pragma once

struct HWND__;

// The open whitelist window, null while it is closed (the window clears it when destroyed).
extern HWND__* whitelist_window;

// Destroys the whitelist window when it is open; its list shows the allow_list of one account, so an
// account switch closes it.
void close_whitelist_window();
