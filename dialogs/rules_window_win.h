// The sender rules window (class "PennartRule", title "Filter email/skrit"): adds, overwrites and
// removes the rules that file one sender's letters into a folder or the Trash. UI thread only.
#pragma once

#include <windows.h>

// Opens the window, or refills and raises the open one; the rule kind starts at the main window's mode.
void open_rules_window(HWND owner);
LRESULT CALLBACK rules_wnd_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// Refills the target combo box (selecting "Trash") and the rule list.
void fill_rules_window(HWND window);
