/*
 * Chooses the version line by update_available; the address is widened char by char, which suits
 * ASCII only.
 */
#include "ui/version_text.h"

#include <cwchar>

std::wstring version_text() {
    if (update_available) return L"Update available, " + std::wstring(product_page_url.begin(), product_page_url.end());
    wchar_t buf[32];
    std::swprintf(buf, sizeof buf / sizeof buf[0], L"Version %d.%03d", kVersionMajor, kVersionBuild);
    return buf;
}
