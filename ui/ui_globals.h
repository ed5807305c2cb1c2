// Screen-scale globals owned by the main window. Written only on the UI thread (start-up and
// WM_DPICHANGED, layout); read without a lock by the sizing helpers on the UI thread.
#pragma once

// The DPI in force; every size is written for 96 DPI and scaled by it.
inline int ui_dpi = 96;
// The main window's current title-bar height in pixels.
inline int title_bar_px = 46;
