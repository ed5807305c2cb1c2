// The settings window ("Quillet", class "PennartSet") with its column of buttons, and the themes
// window ("Themes", class "PennartTheme"). UI thread only.
#pragma once

#include <windows.h>

// The "Add Background" and "Remove Background" buttons are shown; false whenever the window opens.
inline bool background_section_open = false;

// Opens the settings window, or brings the open one to the front.
void open_settings_window(HWND owner);
// Shows or hides the background buttons, places the rows under them and sizes the window.
void layout_settings_window();
// Refills the "Pay as" combo box (settings_id::pay_as) with the user's paymails; nothing while the window is closed.
void fill_pay_as_combo();
// Opens the themes window, or brings the open one to the front.
void open_themes_window(HWND owner);
