/*
 * Closes the window if open, then leaves the handle null.
 */
#include "letters/whitelist_window.h"

#include <windows.h>

void close_whitelist_window() {
    if (whitelist_window) DestroyWindow(whitelist_window);
    whitelist_window = nullptr;
}
