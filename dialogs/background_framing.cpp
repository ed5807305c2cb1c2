/*
 * Computes the framing window's geometry, the drag offsets and the copied picture's extension from
 * the arguments alone. framing_layout places the rows around a preview size such as
 * preview_size_for returns, and dragged_offset ends in clamp_offset on both its paths.
 */
#include "dialogs/background_framing.h"

#include <algorithm>
#include <cstdint>

PreviewSize preview_size_for(int mw, int mh) {
    int64_t cw = 1180, ch = 700;
    if (mw > 80 && mh > 80) cw = mw, ch = mh;
    int64_t w = 460, h = w * ch / cw;
    if (h > 280) {
        // A client of 800 x 1000 gives h 575, so h becomes 280 and w 224, which the minimum below
        // raises to 240.
        h = 280;
        w = h * cw / ch;
    }
    return {static_cast<int>(std::max<int64_t>(w, 240)), static_cast<int>(std::max<int64_t>(h, 140))};
}

FramingLayout framing_layout(PreviewSize p) {
    FramingLayout l;
    l.client_w = std::max(p.w + 36, 412);
    l.preview_x = (l.client_w - p.w) / 2;
    l.buttons_y = 64 + 16 + p.h;
    l.client_h = l.buttons_y + 80 + 48;
    return l;
}

float clamp_offset(float v) {
    if (!(v >= -1.0f)) return -1.0f;  // NaN too
    return std::min(v, 1.0f);
}

float dragged_offset(float start_offset, int start_px, int now_px, int span) {
    if (span <= 0) return clamp_offset(start_offset);
    return clamp_offset(start_offset + static_cast<float>(now_px - start_px) / static_cast<float>(span));
}

std::string background_extension(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = name.substr(dot);
    size_t chars = 0;
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes; the dot counts
    // too.
    for (unsigned char c : ext) chars += (c & 0xC0) != 0x80;
    return chars > 8 ? ".img" : ext;
}
