#include "ui/window_geometry.h"

#include "ui/ui_globals.h"

#include <cstdint>

namespace {

// MulDiv's rule: 64-bit product, rounded half away from zero, -1 on a zero divisor or overflow.
int mul_div(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    int64_t n = number, d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    int64_t product = n * numerator;
    int64_t r = product >= 0 ? (product + d / 2) / d : (product - d / 2) / d;
    if (r > 2147483647 || r < -2147483647) return -1;
    return static_cast<int>(r);
}

}  // namespace

int dpi_scale(int px) { return mul_div(px, ui_dpi, 96); }
