// The send worker's thread hands its text to a window with kSendEmailMessage (wParam 0: not sent),
// and frees it itself when there is no window to take it.
#include "letters/send_email_worker.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

TEST(SendEmailWorkerWin, TextArrivesByPostedMessage) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto* job = new SendEmailJob;
    job->sats = 25;  // a toll needs a recipient, and none is given
    std::thread(send_email_worker, job, static_cast<void*>(window)).detach();
    MSG msg{};
    UINT_PTR timer = SetTimer(window, 1, 30000, nullptr);
    std::unique_ptr<std::string> text;
    WPARAM sent = 9;
    while (GetMessageW(&msg, window, 0, 0) > 0) {
        if (msg.message == kSendEmailMessage) {
            text.reset(reinterpret_cast<std::string*>(msg.lParam));
            sent = msg.wParam;
            break;
        }
        if (msg.message == WM_TIMER) break;
    }
    KillTimer(window, timer);
    DestroyWindow(window);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "The letter needs an address.");
    EXPECT_EQ(sent, 0u);
    // no window: the thread frees the job and the text itself
    auto* unwatched = new SendEmailJob;
    unwatched->sats = 25;
    send_email_worker(unwatched, nullptr);
}
