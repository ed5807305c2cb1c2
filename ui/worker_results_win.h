// The main window's handlers of its workers' results (WM_APP+1 to WM_APP+22, besides the letter
// view's +6, +13, +14, +19 and +20 in letter_view_hooks_win.h and +11 in letter_actions_win.h). Each runs on
// the UI thread, applies its record under state_mutex where it changes shared lists, and frees it on
// every path.
#pragma once

#include "core/letter.h"
#include "mail/mail_settings.h"
#include "ui/skrit_question.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Handles msg when it is one of the worker results here; false for any other message.
bool on_worker_result(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// The record of a login check, posted with WM_APP+10: the sentence of test_mail_account and the
// settings that were tested. Freed with free_login_check_result.
struct LoginCheckResult {
    std::string text;
    MailSettings settings;
};
void free_login_check_result(LoginCheckResult* result);

// The house handle found for the identity's paymail (WM_APP+22), and the paymail it was found for.
inline std::string house_handle;
inline std::string house_handle_paymail;

// What the handlers read of the records that the Skrit and avatar workers post. The
// layer that defines a record installs its reader and its free operation at start-up; until then
// such a message is not posted, and one that arrives anyway is ignored (its record stays with the
// poster's layer).
struct SkritTollCheck {
    HWND write_window = nullptr;  // the write window that started the send
    std::vector<SkritRecipientToll> recipients;
    int64_t sats = 0;             // attached to each letter
    bool carries_ordinal = false;
    std::string error;
};
struct SkritSent {
    std::vector<Letter> letters;
    std::string error;
};
struct PostedPair {  // an avatar {address key, image bytes} or a house handle {paymail, handle}
    std::string first;
    std::string second;
};
struct WorkerRecordReaders {
    // WM_APP+16 wParam 1: merge_skrit_inbox and free the record.
    std::function<void(LPARAM)> merge_skrit_inbox;
    // WM_APP+16 wParam 3.
    std::function<SkritSent(LPARAM)> read_skrit_sent;
    std::function<void(LPARAM)> free_skrit_sent;
    // WM_APP+16 wParam 5; start_skrit_send takes the job over.
    std::function<SkritTollCheck(LPARAM)> read_skrit_job;
    std::function<void(LPARAM)> free_skrit_job;
    std::function<void(LPARAM)> start_skrit_send;
    // WM_APP+17: the avatar cache is the letter rows'; the handler that fills it.
    std::function<void(LPARAM)> apply_avatar;
    // WM_APP+22.
    std::function<PostedPair(LPARAM)> read_house_handle;
    std::function<void(LPARAM)> free_house_handle;
};
inline WorkerRecordReaders worker_record_readers;

// The wallet, Skrit, payment, update and house-handle results (wallet_results_win.cpp); false for
// any other message.
bool on_wallet_result(HWND window, UINT msg, WPARAM wp, LPARAM lp);
