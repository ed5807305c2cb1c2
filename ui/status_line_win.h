// The main window's status line (control main_id::status_line): its text, the animated dots of a progress text and
// timer 2 that drives them. UI thread only; workers report through their posted messages.
#pragma once

#include "ui/main_window_ids.h"

#include <windows.h>

#include <string>

constexpr int kStatusLineId = main_id::status_line;
constexpr UINT_PTR kStatusTimer = 2;

extern std::wstring status_text;
extern bool status_animated;
extern int status_dots;

// Shows the text in the status line. A text beginning "Refreshing", "Checking", "Reading" or
// "Sending" loses its trailing dots and blanks and gets one to three animated dots (timer 2, 400 ms);
// any other text stops them. The control's window text is set too (without the dots), so other
// programs can read the line with WM_GETTEXT. Nothing happens while the main window does not exist.
void set_status(const std::wstring& text);
void set_status(const std::string& utf8);
// After a save of the state file: shows take_secret_save_notice() when a changed secret could not
// be protected (and so was not saved). Caller holds state_mutex or runs before any worker.
void report_secret_save();
// Invalidates the status line without erasing; nothing when the window or control is missing.
void redraw_status_line();
// One tick of timer 2: the dots go 1, 2, 3, 1, ...
void advance_status_dots();
