// Stand-in for the "Sats & Reply" window, which its own window code builds; until then the button
// says so in the status line.
#include "ui/status_line_win.h"

#include <windows.h>

void open_toll_settings_window(HWND) { set_status("The Sats & Reply window is not built yet."); }
