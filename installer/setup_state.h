// Process-wide state of the installer and the folder helpers both procedures and the window use.
// One thread only: everything here is read and written on the installer's UI thread.
#pragma once

#include <windows.h>

#include <string>

extern std::wstring setup_status_text;  // last status sentence, shown by the status label
extern int setup_progress;              // 0 to 100, fill of the progress bar
extern bool setup_done;                 // an install or removal ran to its end; never cleared
extern bool uninstall_mode;
extern bool want_desktop_shortcut;
extern bool want_start_menu;
extern bool open_when_done;
extern int setup_dpi;

extern HWND setup_window;
extern HWND folder_edit;
extern HWND status_label;

// The user's local application data folder + "\Quillet Mail", or "C:\Quillet Mail" when it cannot
// be looked up.
std::wstring default_install_dir();
// The user's Start-menu Programs folder + "\Quillet Mail"; the folder part is empty when the lookup
// fails, so writes under it fail quietly.
std::wstring start_menu_dir();
// The user's desktop folder (empty when it cannot be looked up).
std::wstring desktop_dir();
// The folder edit's text without trailing slashes; empty when there is no edit.
std::wstring folder_from_edit();
// Stores the text and shows it in the status label (hidden when empty); repaints the window.
void set_setup_status(const wchar_t* text);
void set_setup_status(const std::wstring& text);
// Path of the running program.
std::wstring running_program_path();

// The shortcut paths of an install.
std::wstring desktop_shortcut_path();
std::wstring start_menu_program_shortcut_path();
std::wstring start_menu_uninstall_shortcut_path();
