// A posted record belongs to the window that takes it; one that cannot be posted is freed at once,
// with its own deleter, and never twice.
#include "core/post_owned_win.h"

#include "support/counted_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(PostOwnedWin, PostedRecordArrivesAndAFailedOneIsFreed) {
    counted_texts_freed = 0;
    EXPECT_FALSE(post_owned(nullptr, kStatusTextMessage, counted_text("lost")));
    EXPECT_EQ(counted_texts_freed, 1) << "no window: freed here";

    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(post_owned(window, kStatusTextMessage, counted_text("kept"), 7));
    EXPECT_EQ(counted_texts_freed, 1) << "posted: the receiver's now";
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window, kStatusTextMessage, kStatusTextMessage, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    CountedText got(reinterpret_cast<std::string*>(msg.lParam), free_counted_text);
    EXPECT_EQ(*got, "kept");
    got.reset();
    EXPECT_EQ(counted_texts_freed, 2);
    DestroyWindow(window);

    EXPECT_EQ(kStatusTextMessage, static_cast<unsigned>(WM_APP + 11)) << "the numbers stay";
    EXPECT_EQ(kCrossLookupMessage, static_cast<unsigned>(WM_APP + 40));
}
