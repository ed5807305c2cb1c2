#include "ui/status_line.h"

bool is_progress_text(const std::wstring& text) {
    for (const wchar_t* word : {L"Refreshing", L"Checking", L"Reading", L"Sending"})
        if (text.starts_with(word)) return true;
    return false;
}

std::wstring strip_progress_tail(const std::wstring& text) {
    size_t end = text.find_last_not_of(L". ");
    return end == std::wstring::npos ? std::wstring() : text.substr(0, end + 1);
}

bool store_status_text(const std::wstring& text) {
    status_animated = is_progress_text(text);
    status_text = status_animated ? strip_progress_tail(text) : text;
    status_dots = status_animated ? 1 : 0;
    return status_animated;
}

int next_status_dots(int dots) { return dots % 3 + 1; }

std::wstring status_display_text() {
    if (!status_animated) return status_text;
    return status_text + std::wstring(static_cast<size_t>(status_dots > 0 ? status_dots : 0), L'.');
}
