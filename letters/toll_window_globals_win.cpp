// The "Sats & Reply" window's handle, null while it is closed; the window's own code sets it.
#include <windows.h>

HWND toll_settings_window = nullptr;
