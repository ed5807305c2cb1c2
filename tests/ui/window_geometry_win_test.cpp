/*
 * Checks scaling and title bar geometry against MulDiv, GetSystemMetricsForDpi and real windows.
 * The results depend on the globals ui_dpi and title_bar_px, so each test opens a DpiScope and
 * sets what it needs before calling. A window handle adds the client width or the window's own
 * DPI.
 */
#include "ui/window_geometry.h"
#include "dpi_scope.h"

#include <gtest/gtest.h>

namespace {

// A plain popup whose client area is `width` x 60 pixels.
HWND make_window(int width) {
    // CreateWindowExW takes the outer size, so the wanted client size is converted first.
    RECT r = {0, 0, width, 60};
    AdjustWindowRectEx(&r, WS_POPUP, FALSE, 0);
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

TEST(DpiScale, AgreesWithMulDiv) {
    DpiScope scope;
    for (int dpi : {96, 120, 144, 168, 192, 288})
        for (int px : {-7, -3, 0, 1, 2, 3, 5, 14, 46, 50, 84, 1180}) {
            ui_dpi = dpi;
            EXPECT_EQ(dpi_scale(px), MulDiv(px, dpi, 96)) << px << " at " << dpi;
        }
}

TEST(TitleBar, LargerOfCaptionPlusMarginAndFloor) {
    DpiScope scope;
    for (int dpi : {96, 144, 192}) {
        ui_dpi = dpi;
        int caption = GetSystemMetricsForDpi(SM_CYCAPTION, dpi);
        int want = std::max(caption + MulDiv(14, dpi, 96), MulDiv(50, dpi, 96));
        EXPECT_EQ(title_bar_height(nullptr), want) << dpi;
    }
    ui_dpi = 0;  // an unknown DPI reads as 96
    EXPECT_EQ(title_bar_height(nullptr), std::max(GetSystemMetricsForDpi(SM_CYCAPTION, 96) + 14, 50));
    HWND w = make_window(300);
    ASSERT_TRUE(w);
    // With a handle the window's own DPI counts, not ui_dpi, which is still 0; a value below 96 is
    // taken as 96.
    UINT own = GetDpiForWindow(w);
    if (own < 96) own = 96;
    EXPECT_EQ(title_bar_height(w), std::max(GetSystemMetricsForDpi(SM_CYCAPTION, own) + MulDiv(14, own, 96),
                                            MulDiv(50, own, 96)));
    DestroyWindow(w);
}

TEST(CaptionButtons, SitAtTheRightEndAndNeverGoNegative) {
    DpiScope scope;
    ui_dpi = 96;
    title_bar_px = 46;
    RECT none = caption_buttons_rect(nullptr);
    EXPECT_EQ(none.left, 0);
    EXPECT_EQ(none.right, 0);
    EXPECT_EQ(none.top, 12);
    EXPECT_EQ(none.bottom, 44);

    HWND narrow = make_window(100), wide = make_window(500);
    ASSERT_TRUE(narrow && wide);
    // The buttons take 138 px at 96 DPI, so in a 100 px client area the left edge would be -38 and
    // is held at 0.
    EXPECT_EQ(caption_buttons_rect(narrow).left, 0);
    EXPECT_EQ(caption_buttons_rect(narrow).right, 100);
    EXPECT_EQ(caption_buttons_rect(wide).left, 500 - 138);
    title_bar_px = 20;  // a bar lower than the buttons: they stay 2 px from the top
    EXPECT_EQ(caption_buttons_rect(wide).top, 2);
    EXPECT_EQ(caption_buttons_rect(wide).bottom, 34);
    DestroyWindow(narrow);
    DestroyWindow(wide);
}

TEST(HeaderBand, UnderTheTitleBarAndNeverInverted) {
    DpiScope scope;
    ui_dpi = 96;
    title_bar_px = 46;
    // The 16 px side margins would put the right edge at 20 - 16 = 4, before the left one, so it
    // is raised to 16 and the band has no width.
    RECT small = header_band_rect(RECT{0, 0, 20, 400});
    EXPECT_EQ(small.left, 16);
    EXPECT_EQ(small.right, 16);
    EXPECT_EQ(small.top, 54);
    EXPECT_EQ(small.bottom, 138);
    ui_dpi = 192;
    title_bar_px = 100;
    // Margins, gap and height double at 192 DPI, while title_bar_px is taken as it stands: 100 +
    // 16 = 116.
    RECT big = header_band_rect(RECT{0, 0, 1000, 700});
    EXPECT_EQ(big.left, 32);
    EXPECT_EQ(big.right, 968);
    EXPECT_EQ(big.top, 116);
    EXPECT_EQ(big.bottom, 116 + 168);
}
