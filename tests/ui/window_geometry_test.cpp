/*
 * Checks dpi_scale against fixed results, with ui_dpi set before each call: 46 at 120 DPI is 57.5
 * and gives 58, and a DPI of 0 gives 0.
 */
#include "ui/window_geometry.h"
#include "dpi_scope.h"

#include <gtest/gtest.h>

TEST(DpiScale, RoundsToNearestAtTheDpiInForce) {
    DpiScope scope;
    struct Row { int dpi, px, want; } rows[] = {
        {96, 46, 46}, {120, 46, 58}, {144, 46, 69}, {192, 46, 92}, {120, 2, 3},  // 2.5 rounds up
        {144, -3, -5},  // -4.5 rounds away from zero
        {96, 0, 0},     {0, 50, 0},
    };
    for (const auto& r : rows) {
        ui_dpi = r.dpi;
        EXPECT_EQ(dpi_scale(r.px), r.want) << r.px << " at " << r.dpi;
    }
}
