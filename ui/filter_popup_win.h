// The filter and sort popup of the letter list (class "PennartFilter") and `set_pull`, the one way
// the popup changes the filter. UI thread only.
#pragma once

#include <windows.h>

// Command main_id::filter_sort: opens the popup under the button, or closes it when it is open.
void open_filter_popup(HWND main);
LRESULT CALLBACK filter_popup_proc(HWND popup, UINT msg, WPARAM wp, LPARAM lp);
// Sets the filter 0..6 (others read as 0): 4 to 6 re-filter the inbox box; 0 to 2 also fetch.
void set_pull(int p);

// The popup while it is open, for tests and the main window.
extern HWND filter_popup;
