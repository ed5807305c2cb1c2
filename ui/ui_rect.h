// Plain rectangles and 96-DPI scaling for the pure painting and layout code of the main window kit.
// No Win32 types: the *_win.cpp files convert to and from RECT. Safe on any thread (no state).
#pragma once

#include <cstdint>

// Pixel rectangle, right and bottom exclusive (as RECT).
struct UiRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const UiRect&) const = default;
};

// A rectangle from its top-left corner and size.
inline UiRect ui_rect_xywh(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

// n written for 96 DPI at the given DPI, rounded half away from zero as MulDiv(n, dpi, 96) does.
inline int scale_px(int n, int dpi) {
    long long p = static_cast<long long>(n) * dpi;
    long long r = p >= 0 ? (p + 48) / 96 : -((-p + 48) / 96);
    return static_cast<int>(r);
}

// COLORREF of r, g, b (same byte order as RGB()).
constexpr uint32_t colour_rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           (static_cast<uint32_t>(b & 0xFF) << 16);
}
constexpr int colour_r(uint32_t c) { return static_cast<int>(c & 0xFF); }
constexpr int colour_g(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int colour_b(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }

// a mixed toward b by k (0..255): a + (b - a) * k / 255 per channel, integer division toward zero.
constexpr uint32_t colour_mix(uint32_t a, uint32_t b, int k) {
    auto ch = [k](int x, int y) { return x + (y - x) * k / 255; };
    return colour_rgb(ch(colour_r(a), colour_r(b)), ch(colour_g(a), colour_g(b)), ch(colour_b(a), colour_b(b)));
}

constexpr uint32_t kColourBlack = 0x000000;
constexpr uint32_t kColourWhite = 0xFFFFFF;
