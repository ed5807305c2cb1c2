/*
 * Checks three pieces of display logic that need no window: the status line's animated dots, the
 * version text, and the rectangle in which a background picture is drawn. The first and last run
 * through tables of inputs and expected results. The version text depends on the global
 * update_available, so its test sets that flag itself and leaves it false.
 */
#include "ui/background_geometry.h"
#include "ui/status_line.h"
#include "ui/version_text.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(StatusLine, DotsFollowTheTextOnlyWhileAnimated) {
    struct {
        const wchar_t* text;
        bool animated;
        int dots;
        const wchar_t* shown;
    } cases[] = {
        {L"Checking the mailbox", true, 1, L"Checking the mailbox."},
        {L"Checking the mailbox", true, 2, L"Checking the mailbox.."},
        {L"Checking the mailbox", true, 3, L"Checking the mailbox..."},
        {L"Sending", true, 7, L"Sending..."},
        {L"Mailbox checked.", false, 0, L"Mailbox checked."},
        {L"Copied.", false, 2, L"Copied."},
        {L"", false, 0, L""},
    };
    // The dot count is capped at three, so 7 still gives "Sending...". Without animation the count
    // is ignored, as "Copied." with 2 shows.
    for (const auto& c : cases) EXPECT_EQ(status_display_text(c.text, c.animated, c.dots), c.shown);
}

TEST(VersionText, VersionUntilAnUpdateIsKnown) {
    update_available = false;
    EXPECT_EQ(version_text(), L"Version 0.003");
    update_available = true;
    // The URL is widened character by character, which is right for plain ASCII text.
    EXPECT_EQ(version_text(), L"Update available, " + std::wstring(product_page_url.begin(), product_page_url.end()));
    update_available = false;
}

// Fit takes the smaller of the two scales and fill the larger, and the result is centred. For a
// 1000 by 500 picture in an 800 by 800 area the scales are 0.8 and 1.6: fit gives 800 by 400 at y
// = (800 - 400) / 2 = 200, fill gives 1600 by 800 at x = (800 - 1600) / 2 = -400.
TEST(BackgroundPicture, FitAndFillRectangles) {
    struct {
        const char* name;
        int aw, ah, pw, ph;
        bool fit;
        // These shift the picture after centring and are limited to -1 to 1: 7.0 moves the 800
        // wide picture by 800, like 1.0.
        float xf, yf;
        int dx, dy;
        UiRect want;
    } cases[] = {
        {"fit wide picture", 800, 800, 1000, 500, true, 0, 0, 0, 0, ui_rect_xywh(0, 200, 800, 400)},
        {"fill wide picture", 800, 800, 1000, 500, false, 0, 0, 0, 0, ui_rect_xywh(-400, 0, 1600, 800)},
        {"shifted a quarter right", 800, 800, 1000, 500, true, 0.25f, 0, 0, 0, ui_rect_xywh(200, 200, 800, 400)},
        {"shifted up", 800, 600, 100, 100, true, 0, -0.5f, 0, 0, ui_rect_xywh(100, -300, 600, 600)},
        // a button at (300, 500) sees the same picture moved by its own corner
        {"seen from a child", 800, 800, 1000, 500, true, 0, 0, 300, 500, ui_rect_xywh(-300, -300, 800, 400)},
        {"rounding of the drawn size", 1180, 760, 333, 222, true, 0, 0, 0, 0, ui_rect_xywh(20, 0, 1140, 760)},
        {"tiny picture is at least 1", 10, 10, 1, 100000, true, 0, 0, 0, 0, ui_rect_xywh(4, 0, 1, 10)},
        {"offsets beyond the range are clamped", 800, 800, 100, 100, true, 7.0f, -9.0f, 0, 0,
         ui_rect_xywh(800, -800, 800, 800)},
        {"odd leftover halves truncate", 801, 801, 100, 50, true, 0, 0, 0, 0, ui_rect_xywh(0, 200, 801, 401)},
    };
    for (const auto& c : cases) {
        auto r = background_draw_rect(c.aw, c.ah, c.pw, c.ph, c.fit, c.xf, c.yf, c.dx, c.dy);
        // ASSERT leaves the test here, so an empty optional is not dereferenced below.
        ASSERT_TRUE(r.has_value()) << c.name;
        EXPECT_EQ(*r, c.want) << c.name << ": " << r->left << "," << r->top << " " << r->width() << "x" << r->height();
    }
}

// A zero width or height of the picture or of the area gives an empty optional in place of a
// rectangle.
TEST(BackgroundPicture, NoPictureSizeMeansGradientOnly) {
    EXPECT_FALSE(background_draw_rect(800, 600, 0, 100, true, 0, 0, 0, 0));
    EXPECT_FALSE(background_draw_rect(800, 600, 100, 0, false, 0, 0, 0, 0));
    EXPECT_FALSE(background_draw_rect(0, 600, 100, 100, false, 0, 0, 0, 0));
    // A NaN offset counts as no shift. The scale is min(8, 6) = 6, the drawn width 600, and left
    // is (800 - 600) / 2 = 100.
    auto r = background_draw_rect(800, 600, 100, 100, true, std::nanf(""), 0, 0, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->left, 100);
}
