// The search window (class "PennartFind"): the fields of a server search and its Search button,
// which hands the criteria to start_search and stays open. The window lives apart from the search it
// started and may close while that runs. UI thread only.
#pragma once

#include <windows.h>

// Raises the window when it is open (`search_window`), else builds it beside the main window.
void open_search_window(HWND owner);

// The window procedure of class "PennartFind".
LRESULT CALLBACK search_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
