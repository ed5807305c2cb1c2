// The palette in force, its shared brushes, the DWM frame colours of top-level windows and the
// painters of window bodies, popup headers and the main window's own caption and frame.
// UI thread only. Painters read `current_theme` without a lock: only the UI thread writes it.
#pragma once

#include <windows.h>

#include <string>

// Word n (0 to 12) of `current_theme`: colours 0 to 11 as COLORREF, 12 the light flag.
COLORREF palette(int n);
// True on the light theme (word 12 set): glyphs, frame text and fixed colours take dark variants.
bool theme_is_light();

// Solid brushes of palette [1] and palette [3], replaced by `apply_theme`. Users never delete them;
// a replaced brush is kept alive until the process ends, so a window class or control that still
// holds the old handle never paints with a deleted brush.
extern HBRUSH window_brush;
extern HBRUSH field_brush;

// Makes row `index` of `theme_table` current (an index outside 0..6 selects 0), stores it in
// `theme`, makes new brushes, re-frames and redraws the seven themed top-level windows that are open.
// The caller saves the state when the choice is to last.
void apply_theme(int index);

// DWM frame attributes of one top-level window from the palette in force (dark mode, caption,
// border and caption-text colours); the main window also loses the system caption, border colour,
// rounded corners and non-client rendering. Null is ignored; failing attribute calls are ignored.
void apply_window_frame(HWND window);

// One vertical gradient from `top` to `bottom` over the rectangle.
void fill_vertical_gradient(HDC dc, const RECT& rc, COLORREF top, COLORREF bottom);

// A popup's body gradient and its header band (`band` pixels high, already scaled) with the logo
// and the title in `title_font`.
void paint_window_header(HDC dc, const RECT& client, const std::wstring& title, int band);

// The main window's own caption glyphs (minimise, maximise or restore, close).
void paint_caption_glyphs(HDC dc, HWND window);
// The main window's non-client frame in the frame colour, on the window DC.
void paint_frame_border(HWND window);
// The 2-pixel line along the top of the main window's client area in the frame colour.
void paint_top_edge(HWND window, HDC dc);

// Top-level windows that `apply_theme` re-frames and redraws; each is null while closed and owned
// by the code that opens that window.
extern HWND main_window;
extern HWND settings_window, themes_window, mailbox_window, toll_settings_window, write_window,
    contacts_window, search_window;
