/*
 * Holds the one definition of the handle the header declares.
 */
#include "letters/whitelist_window.h"

HWND__* whitelist_window = nullptr;
