// The message loop's keyboard routing on real windows of this thread: Tab moves the focus through
// the tab stops of the nearest "Pennart" window, also into nested panels, unless the focused control
// wants Tab itself.
#include "ui/controls_win.h"
#include "ui/startup_win.h"
#include "ui/theme_win.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

HWND make_window(const wchar_t* cls, DWORD style, HWND parent, int id = 0) {
    return CreateWindowExW(0, cls, L"", style, 0, 0, 300, 200, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

// Posts the key to the focus window, then runs the loop until it has been handled.
void press(UINT vk) {
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, vk, 1);
    PostMessageW(focus, WM_KEYUP, vk, 0xC0000001);
    PostQuitMessage(0);
    run_message_loop();
}

}  // namespace

TEST(MessageLoop, TabMovesThroughTheProgramWindowsControls) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PennartLoopTest";
    RegisterClassW(&wc);
    HWND top = make_window(L"PennartLoopTest", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    ASSERT_TRUE(top);
    HWND first = make_edit(top, 11, 0, 10, 10, 100, 24);
    // A panel that holds its own controls: the loop still finds them from the top window.
    HWND panel = CreateWindowExW(WS_EX_CONTROLPARENT, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 40, 300, 100, top,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND nested = make_edit(panel, 12, 0, 10, 10, 100, 24);
    HWND multi = make_edit(top, 13, ES_MULTILINE | ES_WANTRETURN, 10, 150, 100, 40);
    ASSERT_TRUE(first && panel && nested && multi);
    SetForegroundWindow(top);
    SetFocus(first);
    ASSERT_EQ(GetFocus(), first);
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), nested);
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), multi);  // the kit's multi-line edits give Tab up as well
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), first);
    DestroyWindow(top);
}
