// The calendar window (class "PennartCal"): one month as a grid of days, Sunday first, and one note
// per day kept in calendar_notes. At most one exists. UI thread only.
#pragma once

#include <windows.h>

// Opens the window, or brings the open one to the front.
void open_calendar_window(HWND owner);
LRESULT CALLBACK calendar_wnd_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// Puts the note of the selected day into the note field (empty when there is none).
void load_calendar_note(HWND window);
