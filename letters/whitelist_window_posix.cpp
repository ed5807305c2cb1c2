// Native twin for the sanitizer build: there are no windows, only the handle to forget.
#include "letters/whitelist_window.h"

void close_whitelist_window() { whitelist_window = nullptr; }
