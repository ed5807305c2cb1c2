// The main window's handlers of the connect, update, balance, wallet-status, Skrit, held reply and
// calendar results.
#include "ui/worker_results_win.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "core/worker_messages.h"
#include "letters/held_reply.h"
#include "letters/letter_jobs.h"
#include "letters/letter_send_state.h"
#include "letters/skrit_inbox.h"
#include "letters/skrit_send.h"
#include "ui/letter_actions_win.h"
#include "ui/letter_list_win.h"
#include "ui/mail_check_start_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/popup_calls_win.h"
#include "ui/settings_hooks_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/version_text.h"
#include "ui/wallet_jobs.h"
#include "ui/wallet_jobs_win.h"
#include "view/letter_view.h"
#include "wallet/session_ops.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// The update prompt comes once per start, however many answers arrive.
bool update_prompted = false;

// Takes ownership of the posted string. The busy flag is cleared first, so it goes down whatever
// the answer says, and a null pointer counts as an empty answer.
void on_connect_answer(LPARAM lp) {
    connect_busy = false;
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
    const std::string answer = text ? *text : std::string();
    text.reset();
    // A prefix test: rfind with position 0 matches only at the start. Other answers are shown as
    // they came.
    set_status(answer.rfind("success", 0) == 0 ? std::string("Connected.") : answer);
    // The wallet's own state decides what follows, not the wording of the answer.
    if (!tw_vorn_is_ready()) {
        update_identity_panel();
        return;
    }
    choose_pay_as();
    start_wallet_status_job();
    start_balance_job();
    publish_toll_record();
    if (skrit_mode) start_skrit_inbox();
}

void on_update_answer(HWND window, WPARAM wp) {
    // wp is the build plus one. Zero has to be tested first, because wp - 1 would wrap round to a
    // huge number and pass for a newer build. With kVersionBuild 3, wp 4 is this build and ends
    // here, while wp 5 goes on.
    if (wp == 0 || wp - 1 <= static_cast<WPARAM>(kVersionBuild)) return;
    // Set before the refresh, since version_text reads it to choose the text.
    update_available = true;
    refresh_version_line();
    if (update_prompted) return;
    // Set before the message box, which dispatches messages while it is open: a second answer
    // arriving then must not open another prompt.
    update_prompted = true;
    if (MessageBoxW(window, L"A newer Quillet is on the shelf. Open the page?", L"Quillet",
                    MB_YESNO | MB_ICONQUESTION) == IDYES)
        ShellExecuteW(nullptr, L"open", from_utf8(product_page_url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void on_balance(LPARAM lp) {
    std::unique_ptr<BalanceResult> r(reinterpret_cast<BalanceResult*>(lp));
    // A count that comes back after a disconnect or a change of wallet names another address.
    if (r && r->address == tw_vorn_app_address(0)) {
        spend_address = r->address;
        // A failed count for the current address arrives as -1 and replaces the earlier sum.
        spend_sats = r->sats;
    }
    r.reset();
    // Runs even when the record was dropped, so the panel is redrawn from whatever figures are
    // held now.
    update_identity_panel();
    if (addresses_refresh) addresses_refresh();
}

void stop_sending_animation() {
    if (popup_calls.set_sending_animation) popup_calls.set_sending_animation(false);
}

void on_skrit_inbox(LPARAM lp) {
    const SkritMergeOutcome outcome =
        merge_skrit_inbox(reinterpret_cast<SkritInboxResult*>(lp), skrit_mode, status_animated);
    // The merge decides whether the visible list changed; the letter is shown again only after the
    // list has been rebuilt.
    if (outcome.refresh) {
        rebuild_letter_list();
        show_letter();
    }
    if (!outcome.status.empty()) set_status(outcome.status);
}

// Ends the send that on_skrit_recipients let through: the running flag and the animation are
// cleared before the result is applied, whatever it turns out to be.
void on_skrit_sent(LPARAM lp) {
    set_letter_send_running(false);
    stop_sending_animation();
    bool stored = false, close_window = false;
    const std::string status = apply_skrit_send_result(reinterpret_cast<SkritSendResult*>(lp), stored, close_window);
    // A stored letter changes the list on screen only while the Skrit letters are shown.
    if (stored && skrit_mode) {
        rebuild_letter_list();
        show_letter();
    }
    set_status(status);
    // The write window may have been closed during the send, so it is asked for before being
    // closed.
    if (close_window && popup_calls.close_write_window && popup_calls.write_window && popup_calls.write_window())
        popup_calls.close_write_window();
}

// The step between reading the recipients and sending. It holds the job as a raw pointer, so each
// way out must either free it and clear the running flag or hand it to start_skrit_send; a new
// early return has to do the same.
void on_skrit_recipients(HWND window, LPARAM lp) {
    // The send stays in flight through the toll question; only its end here clears it.
    stop_sending_animation();
    auto* job = reinterpret_cast<SkritSendJob*>(lp);
    // Without a job there is nothing to free, but the flag still has to be cleared.
    if (!job) {
        set_letter_send_running(false);
        return;
    }
    if (!job->error.empty()) {
        set_letter_send_running(false);
        set_status(job->error);
        free_skrit_send_job(job);
        return;
    }
    // One check, before the question: what the user says Yes to is what goes.
    const SkritTollQuestion q = skrit_toll_question(*job);
    if (!q.refusal.empty()) {
        set_letter_send_running(false);
        set_status(q.refusal);
        // Shown in the write window as well, when that hook is set.
        if (popup_calls.set_write_status) popup_calls.set_write_status(q.refusal);
        free_skrit_send_job(job);
        return;
    }
    HWND write = static_cast<HWND>(job->window);
    // The write window may have gone while the recipients were being read; the main window then
    // owns the question.
    HWND owner = write && IsWindow(write) ? write : window;
    // The second button is the default, so a stray Enter answers No.
    if (MessageBoxW(owner, from_utf8(q.question).c_str(), L"Quillet", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES) {
        set_letter_send_running(false);
        set_status(std::string("Not sent."));
        free_skrit_send_job(job);
        return;
    }
    set_status(std::string("Sending."));
    if (popup_calls.set_sending_animation) popup_calls.set_sending_animation(true);
    // The job goes to the send here and must not be used afterwards. The running flag stays set
    // until on_skrit_sent.
    start_skrit_send(job);
}

// wp says which Skrit job reported, and with it what type lp points to; the two must match what
// the sender posted.
void on_skrit(HWND window, WPARAM wp, LPARAM lp) {
    switch (wp) {
    case kSkritInboxRead:
        on_skrit_inbox(lp);
        return;
    case kSkritRecordPublished: {
        const std::string status = skrit_record_status(reinterpret_cast<std::string*>(lp), skrit_mode);
        // An empty status leaves the line as it is.
        if (!status.empty()) set_status(status);
        return;
    }
    case kSkritLettersSent:
        on_skrit_sent(lp);
        return;
    case kSkritRecipientsRead:
        on_skrit_recipients(window, lp);
        return;
    }
}

void on_held_reply(LPARAM lp) {
    set_status(apply_held_reply_result(reinterpret_cast<HeldReplyResult*>(lp)));
}

}  // namespace

// True tells the caller that the message was handled here; false leaves it to others.
bool on_wallet_result(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case kConnectMessage:
        on_connect_answer(lp);
        return true;
    case kUpdateMessage:
        on_update_answer(window, wp);
        return true;
    case kBalanceMessage:
        on_balance(lp);
        return true;
    case kStatusMessage:
        // The record's figures are not used; the message serves as the cue to redraw the panel.
        delete reinterpret_cast<StatusResult*>(lp);
        update_identity_panel();
        return true;
    case kSkritMessage:
        on_skrit(window, wp, lp);
        return true;
    case kHeldReplyMessage:
        on_held_reply(lp);
        return true;
    case kAddCalendarMessage:
        add_calendar_notice();
        return true;
    }
    return false;
}
