// The "Sats & Reply" window (class "PennartSats"): the toll minimum, the e-mail and Skrit tolls, the
// automatic held reply and its text. Values take effect when the window closes (Close or the close
// box); there is no cancel. UI thread only.
#pragma once

#include <windows.h>

// Opens the window owned by `owner`, or brings the open one to the front.
void open_toll_settings_window(HWND owner);
LRESULT CALLBACK toll_settings_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// Reads the window's controls and applies them under state_mutex (clamped minimum, wall, releases),
// saves, republishes the toll record and refreshes the list. Nothing for a null window.
void apply_toll_settings(HWND w);
