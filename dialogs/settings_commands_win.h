// Hands the main window and start-up their calls into the settings family (ui/settings_hooks_win.h):
// the settings button, the account combo box, the login check's result, the addresses refresh and
// the autostart repair. Called once by the program entry before start-up. UI thread only.
#pragma once

void install_settings_commands();
