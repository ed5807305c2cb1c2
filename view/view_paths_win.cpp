/*
 * Measures the converted path, then fills a string of that size.
 */
#include "view/view_paths.h"

#include <windows.h>

std::wstring ansi_to_wide(const std::string& path) {
    if (path.empty()) return {};
    // With an explicit length, n counts no terminator.
    const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), out.data(), n);
    return out;
}
