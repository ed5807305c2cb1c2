#include "ui/background_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// The stored offsets are -1..1; anything else (or NaN from a damaged file) is pulled back into it,
// so the float-to-int conversion below stays defined.
float clamp_frac(float f) { return std::isnan(f) ? 0.0f : std::clamp(f, -1.0f, 1.0f); }

}  // namespace

std::optional<UiRect> background_draw_rect(int area_w, int area_h, int pic_w, int pic_h, bool fit, float x_frac,
                                           float y_frac, int dx, int dy) {
    if (pic_w <= 0 || pic_h <= 0 || area_w <= 0 || area_h <= 0) return std::nullopt;
    x_frac = clamp_frac(x_frac);
    y_frac = clamp_frac(y_frac);
    float sx = static_cast<float>(area_w) / static_cast<float>(pic_w);
    float sy = static_cast<float>(area_h) / static_cast<float>(pic_h);
    float s = fit ? std::min(sx, sy) : std::max(sx, sy);
    int dw = std::max(1, static_cast<int>(static_cast<float>(pic_w) * s + 0.5f));
    int dh = std::max(1, static_cast<int>(static_cast<float>(pic_h) * s + 0.5f));
    int x = static_cast<int>(static_cast<float>(area_w) * x_frac) + (area_w - dw) / 2 - dx;
    int y = static_cast<int>(static_cast<float>(area_h) * y_frac) + (area_h - dh) / 2 - dy;
    return ui_rect_xywh(x, y, dw, dh);
}
