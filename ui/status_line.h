// What the status line draws. Pure; any thread.
#pragma once

#include <string>

// The text, followed by `dots` dots (at most 3) while animated.
std::wstring status_display_text(const std::wstring& text, bool animated, int dots);
