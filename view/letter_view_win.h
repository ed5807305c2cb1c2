// What the main window calls of the letter view: its start, its bounds and background, whether it
// failed, and the attachment chips. Showing the letter itself is show_letter (view/letter_view.h).
// UI thread only.
#pragma once

#include "core/letter.h"
#include "view/letter_view.h"

#include <windows.h>

#include <string>

// Starts the WebView2 view in `host` (or `main` when there is no host); once per run. When the
// runtime cannot be loaded the view fails at once and letters go to the plain-text edit 1009.
void start_view();
// Tells the view which windows hold it; called by the main window once they exist.
void set_view_windows(HWND main, HWND host);
// The main window given there (null before).
HWND view_main_window();
// Fits the view to its host window; last_view_sync is the tick count of the last fit.
void sync_view_bounds();
extern unsigned long long last_view_sync;
// The colour painted behind the view's page.
void set_view_background(COLORREF colour);
// The WebView2 view could not start; the plain-text edit 1009 stands in for it.
inline bool view_failed() { return view_state_run.failed; }
// Shows or hides the letter view (nothing while there is none).
void set_view_controller_visible(bool visible);

// The letter shown in the view has attachment chips.
bool shown_letter_has_attachments();
// Whether a point of the main window's client area lies on an attachment chip, and opening the
// attachment under it.
bool hit_attachment_chip(POINT pt);
void open_attachment_at(POINT pt);
// Paints the chips into `strip` (empty: nothing) and records their hit rectangles: the strip in
// `fill`, labels in `text` with `font`, rounded outlines in `outline`; sizes at 96 DPI scaled to `dpi`.
void paint_attachment_strip(HDC dc, const RECT& strip, HFONT font, int dpi, COLORREF fill, COLORREF text,
                            COLORREF outline);
// Opens a saved attachment (UTF-8 path): the zone mark and the system's attachment policy first where
// the system has them, then the associated program. "" when opened, else the status sentence.
std::string open_saved_attachment(const std::string& utf8_path);
