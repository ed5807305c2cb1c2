/*
 * Paints an owner-drawn button into a memory bitmap and reads pixels back to check its colours.
 * The fixture builds a popup, a button and a 120 by 40 bitmap, and paint() hands the painter a
 * DRAWITEMSTRUCT as Windows would in WM_DRAWITEM. One test compares the face with button_colours
 * for several states, the other checks that the corner shows the parent's gradient.
 */
#include "ui/owner_button_win.h"

#include "core/theme_palettes.h"
#include "ui/button_colors.h"
#include "ui/controls_win.h"
#include "ui/gdiplus_win.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

LRESULT CALLBACK plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// A hidden popup with one owner-drawn button of the program, painted by hand into a memory DC.
class OwnerButtonPaint : public testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
        WNDCLASSW wc{};
        wc.lpfnWndProc = plain_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PennartButtonTest";
        // The class stays registered for the life of the process, so a second test in the same run
        // finds it already there. The result is not checked, as creating the window below shows
        // whether the class exists.
        RegisterClassW(&wc);
        parent_ = CreateWindowExW(0, L"PennartButtonTest", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                  wc.hInstance, nullptr);
        ASSERT_NE(parent_, nullptr);
        button_ = make_button(parent_, 4242, L"", 20, 120, 120, 40);
        ASSERT_NE(button_, nullptr);
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // The bitmap is made from the screen DC because a new memory DC holds a 1 by 1 monochrome
        // bitmap, and a bitmap compatible with that would have no colours.
        bmp_ = CreateCompatibleBitmap(screen, 120, 40);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bmp_);
    }
    void TearDown() override {
        // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes
        // back first.
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
        DestroyWindow(parent_);
        Gdiplus::GdiplusShutdown(token_);
    }
    // The picture stays in dc_ after the call, so a test can read further pixels with GetPixel
    // without painting again.
    COLORREF paint(UINT state, int x, int y) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_BUTTON;
        di.CtlID = 4242;
        di.itemState = state;
        di.hwndItem = button_;
        di.hDC = dc_;
        di.rcItem = RECT{0, 0, 120, 40};
        paint_owner_button(&di);
        return GetPixel(dc_, x, y);
    }
    // gtest runs TearDown even when an ASSERT in SetUp fails, so these need defined starting
    // values.
    ULONG_PTR token_ = 0;
    HWND parent_ = nullptr, button_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

}  // namespace

TEST_F(OwnerButtonPaint, FaceColourFollowsState) {
    const ThemePalette& pal = current_theme;
    // Point (60, 20) is the middle of the button. The caption is empty, so no text covers the face
    // there.
    EXPECT_EQ(paint(0, 60, 20), button_colours(pal, ButtonState{}, false).face);
    EXPECT_EQ(paint(ODS_DISABLED, 60, 20), button_colours(pal, ButtonState{true, false, false, false}, false).face);
    EXPECT_EQ(paint(ODS_SELECTED, 60, 20), button_colours(pal, ButtonState{false, true, false, false}, false).face);
    // Hover is not an item state in DRAWITEMSTRUCT. The painter takes it from the window property
    // "hot", which is set by hand here.
    SetPropW(button_, L"hot", reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(paint(0, 60, 20), button_colours(pal, ButtonState{false, false, true, false}, false).face);
    // hover does not count while disabled
    EXPECT_EQ(paint(ODS_DISABLED, 60, 20), button_colours(pal, ButtonState{true, false, false, false}, false).face);
    RemovePropW(button_, L"hot");
}

TEST_F(OwnerButtonPaint, CornersShowThePopupBodyGradientBehind) {
    COLORREF face = paint(0, 60, 20);
    COLORREF corner = GetPixel(dc_, 0, 0);
    EXPECT_NE(corner, face);
    // the body gradient runs from palette [0] at the popup's top to [1] at its bottom; the button
    // sits 120 px down a 300 px popup, so its corner lies between the two
    auto between = [](int v, int a, int b) { return v >= std::min(a, b) - 2 && v <= std::max(a, b) + 2; };
    EXPECT_TRUE(between(GetRValue(corner), GetRValue(current_theme[0]), GetRValue(current_theme[1])));
    EXPECT_TRUE(between(GetBValue(corner), GetBValue(current_theme[0]), GetBValue(current_theme[1])));
}
