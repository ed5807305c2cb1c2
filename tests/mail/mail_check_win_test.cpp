// The mail check's thread hands its record to a window with kMailCheckMessage, and frees it itself
// when there is no window to take it.
#include "mail/mail_check.h"

#include "core/app_state.h"
#include "own_mailbox.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

TEST(MailCheckWin, RecordArrivesByPostedMessage) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({});
    box.append("INBOX", "From: a@far.test\r\nSubject: posted\r\nMessage-ID: <p@far.test>\r\n\r\nx\r\n");
    // HWND_MESSAGE makes a message-only window: it is never shown, but messages posted to it still
    // land in this thread's queue.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto* job = new MailCheckJob;
    auto* record = new MailCheckResult;
    {
        // The globals are filled before take_mail_check_job runs, and under the same lock, so the
        // job and the record start from this mailbox's values.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        imap_host = box.settings.imap_host;
        imap_port = box.settings.imap_port;
        user = box.settings.user;
        pass = box.settings.pass;
        live_letters.clear();
        take_mail_check_job(*job, *record);
    }
    job->kind = kCheckLatest;
    job->page_size = 50;
    // Detached, so nothing can join it: the posted message is how the test learns that the check
    // has ended.
    std::thread(mail_check_thread, job, record, static_cast<void*>(window)).detach();
    MSG msg{};
    // GetMessageW blocks, so a timer of 60000 ms ends the wait; got then stays empty and the
    // ASSERT_TRUE below fails instead of the test hanging.
    UINT_PTR timer = SetTimer(window, 1, 60000, nullptr);
    std::unique_ptr<MailCheckResult> got;
    while (GetMessageW(&msg, window, 0, 0) > 0) {
        if (msg.message == kMailCheckMessage) {
            // The message carries the record as a raw pointer in lParam, and whoever receives it
            // must free it.
            got.reset(reinterpret_cast<MailCheckResult*>(msg.lParam));
            EXPECT_EQ(msg.wParam, 0u);
            break;
        }
        if (msg.message == WM_TIMER) break;
    }
    KillTimer(window, timer);
    DestroyWindow(window);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->error, "");
    EXPECT_EQ(got->status, "Showing 1 letter.");
    EXPECT_EQ(got->user, box.settings.user);
    ASSERT_EQ(got->letters.size(), 1u);
    EXPECT_EQ(got->letters[0].subject, "posted");
}
