/*
 * Checks that moving a child control causes a position change when its rectangle differs and none
 * when it is the same. The window procedure counts such changes in a shared counter, and the test
 * compares that counter and the child's rectangle after the calls.
 */
#include "ui/main_layout_win.h"

#include <gtest/gtest.h>

namespace {

int position_changes = 0;

LRESULT CALLBACK counting_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_WINDOWPOSCHANGING) {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
        // Both flags set means neither place nor size changes, as with a pure z-order change, so
        // the message is not counted. One clear flag is enough to count it.
        if ((pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) ++position_changes;
    }
    return DefWindowProcW(w, m, wp, lp);
}

RECT in_parent(HWND c) {
    RECT r;
    GetWindowRect(c, &r);
    // GetWindowRect gives screen coordinates. The two corners are mapped as two points into the
    // parent's client area, the system that child positions use.
    MapWindowPoints(nullptr, GetParent(c), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

TEST(DeferMoveWindow, MovesOnlyWhatChanges) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = counting_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PennartMoveTest";
    RegisterClassW(&wc);
    HWND parent = CreateWindowExW(0, L"PennartMoveTest", L"", WS_POPUP, 0, 0, 500, 400, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    HWND child = CreateWindowExW(0, L"PennartMoveTest", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, wc.hInstance,
                                 nullptr);
    ASSERT_TRUE(parent && child);

    // Creating the windows can send position messages too, so counting starts after both exist.
    position_changes = 0;
    defer_move_window(child, 20, 30, 120, 40);
    EXPECT_EQ(position_changes, 1);
    RECT r = in_parent(child);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 40);

    defer_move_window(child, 20, 30, 120, 40);  // same rectangle: no move at all
    EXPECT_EQ(position_changes, 1);
    defer_move_window(child, 20, 30, 121, 40);
    EXPECT_EQ(position_changes, 2);
    defer_move_window(nullptr, 1, 2, 3, 4);  // a missing control is skipped
    EXPECT_EQ(position_changes, 2);
    DestroyWindow(parent);
}
