// The setup window: folder box with BROWSE, the three option rows (install mode), system and version
// lines, the two addresses, status line, progress bar and the action button. UI thread only.
#pragma once

#include <windows.h>

#include "installer/setup_rules.h"

// Creates the brushes and fonts, registers "TWQuilletSetupWnd", creates, shows and fits the window.
// Returns false when the window could not be made.
bool open_setup_window(int show_command);
// Releases the logo, fonts and brushes after the message loop ended.
void close_setup_window_resources();

LRESULT CALLBACK setup_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void compute_setup_layout(SetupLayout& layout, HWND window);
void layout_setup_controls(HWND window, const SetupLayout& layout);
void place_folder_edit();
void center_folder_text();
void make_setup_fonts();
int monitor_dpi(HMONITOR monitor);
void fit_setup_window(HWND window);
