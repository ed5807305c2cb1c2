// Code-page conversion through MultiByteToWideChar and WideCharToMultiByte.
#include "core/charset.h"

#include <windows.h>

#include <climits>

// 0 is CP_ACP, the system's default page, while charset_code_page returns it for names it does not
// know.
bool system_code_page_supported(unsigned code_page) { return code_page != 0 && IsValidCodePage(code_page); }

std::string system_code_page_to_utf8(unsigned code_page, std::string_view bytes) {
    if (bytes.empty() || bytes.size() > INT_MAX / 2) return {};
    int len = static_cast<int>(bytes.size());
    // Each conversion runs twice: with no buffer it returns the length needed, then it fills a
    // buffer of that size. Lengths are passed explicitly, so no terminator is added.
    int wn = MultiByteToWideChar(code_page, 0, bytes.data(), len, nullptr, 0);
    if (wn <= 0) return {};
    std::wstring wide(static_cast<size_t>(wn), L'\0');
    if (MultiByteToWideChar(code_page, 0, bytes.data(), len, wide.data(), wn) <= 0) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, out.data(), n, nullptr, nullptr) <= 0) return {};
    return out;
}
