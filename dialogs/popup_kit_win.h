// What every popup window shares: client sizing, labels, placement beside the main window, and the
// record of the main window's placement. UI thread only.
#pragma once

#include <windows.h>

#include <string>

// Resizes the window so its client area is exactly w x h pixels (scaled by the caller); null ignored.
void fit_client_size(HWND window, int w, int h);

// A STATIC label 26 px (scaled here) high at the given scaled x, y and width, with `ui_font`.
HWND make_label(HWND parent, const std::wstring& text, int x, int y, int w, int id, DWORD extra_styles);

// Moves an already sized popup beside the main window (right, else left, inside the work area),
// stepping past the other open popups; never resizes, activates or reorders it.
void place_popup(HWND popup);

// Copies the main window's normal rectangle (when at least 400 x 300) and maximised state into the
// placement settings. Writes the globals only; callers that want it kept save the state themselves
// under `state_mutex`.
void record_main_placement();
