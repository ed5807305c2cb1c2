// The new-folder window (class "PennartFolder", opened by the main window's "New folder" button).
// UI thread only.
#pragma once

#include <windows.h>

// Opens the window, or brings the open one to the front.
void open_new_folder_window(HWND owner);
LRESULT CALLBACK folder_wnd_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
