// Commands of the main window that act on the letter list: the box buttons, the folder list, the
// filter and sort popup, select and deselect all, and a changed selection. UI thread only.
#pragma once

#include <windows.h>

// Handles WM_COMMAND when it is one of these; false for any other command.
bool on_letter_list_command(HWND window, WPARAM wp, LPARAM lp);
