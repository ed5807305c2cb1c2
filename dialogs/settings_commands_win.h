// Hands the main window and start-up their calls into the settings family (ui/popup_calls_win.h,
// ui/settings_hooks_win.h): the settings window, the account switch and refresh, the mailbox
// window's line, the version line, the addresses refresh and the autostart repair. Called once by
// the program entry before start-up. UI thread only.
#pragma once

void install_settings_commands();
