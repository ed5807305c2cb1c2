// Commands of the main window that act on the letter list: the box buttons, the folder list, the
// filter and sort popup, select and deselect all, a changed selection, and the list actions (Held,
// marks, Delete and Restore, Archive, Add to calendar). UI thread only.
#pragma once

#include <windows.h>

#include <functional>

// Handles WM_COMMAND when it is one of these; false for any other command.
bool on_letter_list_command(HWND window, WPARAM wp, LPARAM lp);

// The commands that open a popup window (the new-folder, calendar and rules windows): true when the
// id was one of them. The popups' layer sets it at start-up; null until then.
inline std::function<bool(HWND owner, int id)> popup_command;
