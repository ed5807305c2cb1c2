// The main window's handlers of the connect, update, balance, wallet-status, Skrit, avatar, held
// reply, calendar and house-handle results.
#include "ui/worker_results_win.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "letters/held_reply.h"
#include "letters/letter_jobs.h"
#include "paymail/identity_helpers.h"
#include "ui/letter_actions_win.h"
#include "ui/letter_list_win.h"
#include "ui/mail_check_start_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/popup_calls_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/version_text.h"
#include "ui/wallet_jobs.h"
#include "view/letter_view.h"
#include "wallet/session_ops.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

constexpr UINT kConnectMessage = WM_APP + 1;
constexpr UINT kUpdateMessage = WM_APP + 3;
constexpr UINT kBalanceMessage = WM_APP + 8;
constexpr UINT kStatusMessage = WM_APP + 9;
constexpr UINT kSkritMessage = WM_APP + 16;
constexpr UINT kAvatarMessage = WM_APP + 17;
constexpr UINT kCalendarMessage = WM_APP + 21;
constexpr UINT kHouseHandleMessage = WM_APP + 22;

// The update prompt comes once per start, however many answers arrive.
bool update_prompted = false;

void on_connect_answer(LPARAM lp) {
    net_busy = false;
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
    const std::string answer = text ? *text : std::string();
    text.reset();
    set_status(answer.rfind("success", 0) == 0 ? std::string("Connected.") : answer);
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
    if (wp == 0 || wp - 1 <= static_cast<WPARAM>(kVersionBuild)) return;
    update_available = true;
    if (popup_calls.show_version_line) popup_calls.show_version_line(version_text());
    if (update_prompted) return;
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
        spend_sats = r->sats;
    }
    r.reset();
    update_identity_panel();
    if (popup_calls.fill_addresses_window) popup_calls.fill_addresses_window();
}

void stop_sending_animation() {
    if (popup_calls.set_sending_animation) popup_calls.set_sending_animation(false);
}

void on_skrit_sent(LPARAM lp) {
    net_busy = false;
    stop_sending_animation();
    if (!worker_record_readers.read_skrit_sent) return;
    SkritSent sent = worker_record_readers.read_skrit_sent(lp);
    if (worker_record_readers.free_skrit_sent) worker_record_readers.free_skrit_sent(lp);
    if (!sent.letters.empty()) {
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            for (Letter& l : sent.letters) {
                const bool known = !l.message_id.empty() &&
                                   std::any_of(skrit_letters.begin(), skrit_letters.end(),
                                               [&](const Letter& s) { return s.message_id == l.message_id; });
                if (!known) skrit_letters.push_back(std::move(l));
            }
            save_state();
        }
        if (skrit_mode) {
            rebuild_letter_list();
            show_letter();
        }
    }
    if (!sent.error.empty()) {
        set_status(sent.error);
        return;
    }
    const size_t n = sent.letters.size();
    set_status(n <= 1 ? std::string("Sent.") : "Sent to " + std::to_string(n) + ".");
    if (popup_calls.close_write_window && popup_calls.write_window && popup_calls.write_window())
        popup_calls.close_write_window();
}

void refuse_skrit_send(const std::string& why, LPARAM lp) {
    set_status(why);
    if (popup_calls.set_write_status) popup_calls.set_write_status(why);
    if (worker_record_readers.free_skrit_job) worker_record_readers.free_skrit_job(lp);
}

void on_skrit_recipients(HWND window, LPARAM lp) {
    net_busy = false;
    stop_sending_animation();
    if (!worker_record_readers.read_skrit_job) return;
    const SkritTollCheck job = worker_record_readers.read_skrit_job(lp);
    if (!job.error.empty()) {
        set_status(job.error);
        if (worker_record_readers.free_skrit_job) worker_record_readers.free_skrit_job(lp);
        return;
    }
    // One check, before the question: what the user says Yes to is what goes.
    const std::string refusal = skrit_minimum_refusal(job.recipients, job.sats);
    if (!refusal.empty()) {
        refuse_skrit_send(refusal, lp);
        return;
    }
    const std::string question = skrit_toll_question(job.recipients, job.sats, job.carries_ordinal);
    HWND owner = job.write_window && IsWindow(job.write_window) ? job.write_window : window;
    if (MessageBoxW(owner, from_utf8(question).c_str(), L"Quillet", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES) {
        set_status(std::string("Not sent."));
        if (worker_record_readers.free_skrit_job) worker_record_readers.free_skrit_job(lp);
        return;
    }
    if (!worker_record_readers.start_skrit_send) {
        refuse_skrit_send("Not sent.", lp);
        return;
    }
    net_busy = true;
    set_status(std::string("Sending."));
    if (popup_calls.set_sending_animation) popup_calls.set_sending_animation(true);
    worker_record_readers.start_skrit_send(lp);
}

void on_toll_record_published(LPARAM lp) {
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
    if (text && !text->empty())
        set_status(*text);
    else if (skrit_mode)
        set_status(std::string("Paymail address published."));
}

void on_skrit(HWND window, WPARAM wp, LPARAM lp) {
    switch (wp) {
    case 1:
        if (worker_record_readers.merge_skrit_inbox) worker_record_readers.merge_skrit_inbox(lp);
        return;
    case 2:
        on_toll_record_published(lp);
        return;
    case 3:
        on_skrit_sent(lp);
        return;
    case 5:
        on_skrit_recipients(window, lp);
        return;
    }
}

void on_held_reply(LPARAM lp) {
    set_status(apply_held_reply_result(reinterpret_cast<HeldReplyResult*>(lp)));
}

void on_house_handle(LPARAM lp) {
    if (!worker_record_readers.read_house_handle) return;
    const PostedPair r = worker_record_readers.read_house_handle(lp);
    if (worker_record_readers.free_house_handle) worker_record_readers.free_house_handle(lp);
    std::string expected;
    if (tw_vorn_is_ready()) {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        expected = pay_as;
    }
    if (expected.empty() && tw_vorn_is_ready()) expected = tw_vorn_house_paymail();
    if (expected.empty() || !equals_nocase(r.first, expected)) return;
    house_handle = r.second;
    house_handle_paymail = expected;
    if (skrit_mode) {
        rebuild_letter_list();
        show_letter();
    }
}

}  // namespace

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
        delete reinterpret_cast<StatusResult*>(lp);
        update_identity_panel();
        return true;
    case kSkritMessage:
        on_skrit(window, wp, lp);
        return true;
    case kAvatarMessage:
        if (worker_record_readers.apply_avatar) worker_record_readers.apply_avatar(lp);
        if (main_window) InvalidateRect(GetDlgItem(main_window, kLetterListId), nullptr, FALSE);
        return true;
    case kHeldReplyMessage:
        on_held_reply(lp);
        return true;
    case kCalendarMessage:
        add_calendar_notice();
        return true;
    case kHouseHandleMessage:
        on_house_handle(lp);
        return true;
    }
    return false;
}
