// The Win32 half of the text and sizing helpers.
#include "core/text_helpers.h"

#include "ui/ui_globals.h"

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring from_utf8(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

int title_bar_height(HWND window) {
    UINT dpi = window ? GetDpiForWindow(window) : static_cast<UINT>(ui_dpi);
    if (dpi < 96u) dpi = ui_dpi > 0 ? static_cast<UINT>(ui_dpi) : 96u;
    int caption = GetSystemMetricsForDpi(SM_CYCAPTION, dpi);
    int a = caption + MulDiv(14, static_cast<int>(dpi), 96);
    int b = MulDiv(50, static_cast<int>(dpi), 96);
    return a > b ? a : b;
}

RECT caption_buttons_rect(HWND window) {
    RECT client = {0, 0, 0, 0};
    if (window) GetClientRect(window, &client);
    int w = dpi_scale(46), h = dpi_scale(32), gap = dpi_scale(2);
    int top = title_bar_px - gap - h;
    if (top < dpi_scale(2)) top = dpi_scale(2);
    RECT r;
    r.left = client.right - 3 * w;
    if (r.left < 0) r.left = 0;
    r.top = top;
    r.right = client.right;
    r.bottom = top + h;
    return r;
}

RECT header_band_rect(const RECT& client) {
    RECT r;
    r.left = dpi_scale(16);
    r.top = title_bar_px + dpi_scale(8);
    r.right = client.right - dpi_scale(16);
    if (r.right < r.left) r.right = r.left;
    r.bottom = r.top + dpi_scale(84);
    return r;
}
