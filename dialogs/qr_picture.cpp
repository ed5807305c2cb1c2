/*
 * Computes the picture size from the module grid and paints each module as a square block on
 * white.
 */
#include "dialogs/qr_picture.h"

#include <algorithm>

// At 96 DPI this gives 4, at 144 DPI (576 + 48) / 96 = 6.
int qr_module_px(int dpi) { return std::max(3, (4 * dpi + 48) / 96); }

int qr_picture_side(int modules, int module_px) {
    if (modules <= 0 || module_px <= 0 || modules > 1000) return 0;
    int n = module_px * (modules + 4);
    return n < 8 || n > 1600 ? 0 : n;
}

std::vector<uint32_t> qr_pixels(const std::vector<bool>& dark, int modules, int module_px) {
    int n = qr_picture_side(modules, module_px);
    if (n == 0 || dark.size() != static_cast<size_t>(modules) * static_cast<size_t>(modules)) return {};
    std::vector<uint32_t> px(static_cast<size_t>(n) * static_cast<size_t>(n), 0xFFFFFFFFu);
    for (int y = 0; y < n; ++y) {
        // For 21 modules of 4 px the side is 100: rows 0 to 7 give -2 or -1 and stay white, row 8
        // starts module 0.
        int r = y / module_px - 2;
        if (r < 0 || r >= modules) continue;
        for (int x = 0; x < n; ++x) {
            int c = x / module_px - 2;
            if (c >= 0 && c < modules && dark[static_cast<size_t>(r) * modules + c])
                px[static_cast<size_t>(y) * n + x] = 0xFF000000u;
        }
    }
    return px;
}
