// The manual held reply's worker thread hands its result to a real window with kHeldReplyMessage.
#include "letters/held_reply.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

// Runs held_reply_thread on a detached thread, polls a message-only window until the result
// arrives, then applies that result on the test's own thread.
TEST(HeldReplyThread, PostsItsResultToTheWindow) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto* job = new HeldReplyJob;
    job->uid = "42";
    job->text.message_id = "<m@x.test>";
    job->text.address = "1Toll";
    job->settings.pass = "secret";  // no SMTP host: the send is refused at once
    std::thread(held_reply_thread, job, static_cast<void*>(window)).detach();

    HeldReplyResult* result = nullptr;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MSG msg;
    // The window belongs to this thread, so only this thread can take its messages. The deadline
    // turns a lost post into a failure instead of an endless wait.
    while (!result && std::chrono::steady_clock::now() < until) {
        if (!PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (msg.message == kHeldReplyMessage) result = reinterpret_cast<HeldReplyResult*>(msg.lParam);
    }
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->uid, "42");
    EXPECT_EQ(result->message_id, "<m@x.test>");
    EXPECT_EQ(result->address, "1Toll");
    // Set by hand because the job was started directly; the check after the next line then shows
    // that applying the result clears it.
    held_reply_busy = true;
    EXPECT_EQ(apply_held_reply_result(result), "Add the mailbox, and who the letter is to.");
    EXPECT_FALSE(held_reply_busy);
    DestroyWindow(window);
}
