// Start-up of the mail program and its message loop. UI thread only, called once by wWinMain.
#pragma once

#include <windows.h>

// Everything before the main window: DPI awareness, COM, libcurl, the autostart value, common
// controls, buffered painting, fonts, GDI+ and the logo, the icons, the saved state and its theme.
// No step stops the program; what fails is left out.
void prepare_process();

// Registers "PennartMain", creates the main window (1180 x 760 scaled), places it at the saved
// placement when that overlaps a monitor's work area by at least 200 x 120 pixels, and shows it with
// `show` (or maximised as saved). Returns the window, null when it could not be made.
HWND open_main_window(int show);

// Runs the thread's message loop until the quit message: Delete goes to the letter trash when the
// focus is in the main window but not in an edit, combo box or rich edit; Tab and the dialog keys
// work in every window whose nearest "Pennart" ancestor is taken as its dialog; the letter view's
// browser windows get their keys untouched.
void run_message_loop();
