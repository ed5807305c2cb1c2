// A posted record belongs to the window that takes it; one that cannot be posted is freed at once,
// with its own deleter, and never twice.
#include "core/post_owned_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

int freed = 0;
void count_free(std::string* text) {
    ++freed;
    delete text;
}
using CountedText = std::unique_ptr<std::string, void (*)(std::string*)>;

}  // namespace

TEST(PostOwnedWin, PostedRecordArrivesAndAFailedOneIsFreed) {
    freed = 0;
    EXPECT_FALSE(post_owned(nullptr, kStatusTextMessage, CountedText(new std::string("lost"), count_free)));
    EXPECT_EQ(freed, 1) << "no window: freed here";

    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(post_owned(window, kStatusTextMessage, CountedText(new std::string("kept"), count_free), 7));
    EXPECT_EQ(freed, 1) << "posted: the receiver's now";
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window, kStatusTextMessage, kStatusTextMessage, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    CountedText got(reinterpret_cast<std::string*>(msg.lParam), count_free);
    EXPECT_EQ(*got, "kept");
    got.reset();
    EXPECT_EQ(freed, 2);
    DestroyWindow(window);

    EXPECT_EQ(kStatusTextMessage, static_cast<unsigned>(WM_APP + 11)) << "the numbers stay";
    EXPECT_EQ(kCrossLookupMessage, static_cast<unsigned>(WM_APP + 40));
}
