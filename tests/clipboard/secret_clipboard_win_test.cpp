// The clipboard is one per Wine session, shared by every test program that runs at the same time;
// these cases run under the display lock the GUI tests hold, so no other copy lands in between.
#include "dialogs/clipboard_text_win.h"
#include "dialogs/dialogs_test_hooks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::optional<DWORD> format_value(const wchar_t* name) {
    HANDLE h = GetClipboardData(RegisterClipboardFormatW(name));
    if (!h) return std::nullopt;
    DWORD v = 0xFFFFFFFF;
    if (auto* p = static_cast<const DWORD*>(GlobalLock(h))) {
        if (GlobalSize(h) >= sizeof v) v = *p;
        GlobalUnlock(h);
    }
    return v;
}

std::wstring clipboard_text() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"<closed>";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

void pump_for(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(20);
    }
}

struct ClearDelay {
    unsigned saved = secret_clipboard_ms;
    explicit ClearDelay(unsigned ms) { secret_clipboard_ms = ms; }
    ~ClearDelay() { secret_clipboard_ms = saved; }
};

TEST(SecretClipboard, KeptOutOfHistoryAndClearedLater) {
    ClearDelay delay(300);
    ASSERT_TRUE(copy_secret_to_clipboard(nullptr, L"L1secretkeytext"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(format_value(L"ExcludeClipboardContentFromMonitorProcessing").has_value());
    EXPECT_EQ(format_value(L"CanIncludeInClipboardHistory"), 0u);
    EXPECT_EQ(format_value(L"CanUploadToCloudClipboard"), 0u);
    CloseClipboard();
    EXPECT_EQ(clipboard_text(), L"L1secretkeytext");
    pump_for(900);
    EXPECT_EQ(clipboard_text(), L"");

    // what the user copied since stays
    ASSERT_TRUE(copy_secret_to_clipboard(nullptr, L"L1secretkeytext"));
    ASSERT_TRUE(copy_text_to_clipboard(nullptr, L"a note of the user"));
    pump_for(900);
    EXPECT_EQ(clipboard_text(), L"a note of the user");

    // plain copies carry none of the secret formats
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(format_value(L"CanIncludeInClipboardHistory").has_value());
    CloseClipboard();
}

}  // namespace
