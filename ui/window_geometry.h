// Screen-scale and main-window geometry: sizes written for 96 DPI scaled to the DPI in force, the
// custom title bar, the caption buttons and the identity band, and the record of the main window's
// placement. The helpers read ui_dpi and title_bar_px (ui/ui_globals.h) without a lock and are meant
// for the UI thread, their only writer.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

// A 96-DPI size in pixels at ui_dpi, rounded to the nearest pixel (as MulDiv).
int dpi_scale(int px);

#ifdef _WIN32
// Height of the main window's custom title bar at the window's DPI (ui_dpi when `window` is null or
// its DPI cannot be read): the larger of the system caption plus 14 and 50, both scaled.
int title_bar_height(HWND window);
// The three caption buttons (minimise, maximise, close) at the right end of the title bar, in client
// pixels; a null window is treated as a zero-sized client area.
RECT caption_buttons_rect(HWND window);
// The band under the title bar that holds the identity strip, for the main window's client rectangle.
RECT header_band_rect(const RECT& client);

// Copies the main window's normal rectangle (when at least 400 x 300) and maximised state into the
// placement settings. Writes the globals only; callers that want it kept save the state themselves
// under `state_mutex`.
void record_main_placement();
#endif
