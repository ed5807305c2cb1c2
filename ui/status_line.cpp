/*
 * Adds the dots of a progress text; a count of -1 adds none and 5 adds three.
 */
#include "ui/status_line.h"

#include <algorithm>

std::wstring status_display_text(const std::wstring& text, bool animated, int dots) {
    if (!animated) return text;
    return text + std::wstring(static_cast<size_t>(std::clamp(dots, 0, 3)), L'.');
}
