/*
 * Applies what the mail check, send and search workers hand back to the main window.
 * on_worker_result picks the handler by message, and the handler takes ownership of the record in
 * LPARAM through a unique_ptr, so an early return frees it too. A mail check is sorted in turn by
 * mailbox, quiet toll pass, failure, sent box and inbox, and only the last reaches
 * merge_inbox_result. While search results are shown they occupy live_letters and the inbox waits
 * in parked_letters, which the merge and the redraw both have to respect.
 */
#include "ui/worker_results_win.h"

#include "core/account.h"
#include "core/app_state.h"
#include "core/search_list.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "core/worker_messages.h"
#include "letters/letter_send_state.h"
#include "letters/toll_credits.h"
#include "mail/mail_check.h"
#include "mail/mail_jobs.h"
#include "mail/search_jobs.h"
#include "mail/sender_rules.h"
#include "ui/box_switch_win.h"
#include "ui/layout_needs_win.h"
#include "ui/letter_list_win.h"
#include "ui/mail_check_merge.h"
#include "ui/mail_check_start_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/paging_state.h"
#include "ui/popup_calls_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/view_state.h"
#include "view/letter_view.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

// With search results on screen the list and letter are left alone, because the inbox that changed
// is the parked one.
void refresh_list_and_paging() {
    if (!search_list_shown) {
        rebuild_letter_list();
        show_letter();
    }
    update_paging_buttons();
}

// The inbox part of a check, under state_mutex: merge, rules on the arrivals, the toll counters.
void merge_inbox_result(MailCheckResult& r, const MarkSnapshot* marks) {
    std::vector<Letter>& target = search_list_shown ? parked_letters : live_letters;
    if (!r.nothing_new) {
        // The arrival keys and the credits are both read before the merge: afterwards arrivals
        // could not be told from letters already there, and the credits of dropped letters would
        // be gone.
        const std::vector<std::string> known = letter_arrival_keys(target);
        // The merge drops purged letters and those the check no longer lists; their payments stay spent.
        const std::vector<GoneCredit> credits = stored_credits();
        merge_checked_letters(target, std::move(r.letters), marks, purged_list);
        drop_credits_taken_meanwhile(target, marks);
        keep_credits_of_gone_letters(credits);
        // The rules read live_letters; while search results stand there the inbox waits parked.
        if (search_list_shown) live_letters.swap(parked_letters);
        // The swap puts the inbox where the rules look and the second one restores the search
        // results. Both happen under the caller's lock.
        apply_rules_to_arrivals(known);
        if (search_list_shown) live_letters.swap(parked_letters);
    }
    // The invoice counter only moves up, so a result carrying a lower number cannot set it back.
    // The test for a positive value comes before the cast, which would turn a negative one into a
    // huge number.
    if (r.next_invoice > 0 && static_cast<uint32_t>(r.next_invoice) > next_invoice)
        next_invoice = static_cast<uint32_t>(r.next_invoice);
    // From here on the values are taken over and saved even when the check found nothing new.
    seen_uid = r.seen_uid;
    if (r.wall_set) {
        wall_set = true;
        wall_uid = r.wall_uid;
    }
    toll_seen = r.toll_seen;
    toll_primed = r.toll_primed;
    if (r.replies_sent != 0) reply_log = recent_reply_log(r.reply_log, static_cast<int64_t>(std::time(nullptr)));
    save_state();
    flush_server_moves();
}

// The busy flag is cleared and the start marks are taken out before the first return, so no
// outcome leaves either behind for the next check.
void on_mail_check(LPARAM lp) {
    net_busy = false;
    std::unique_ptr<MailCheckResult> r(reinterpret_cast<MailCheckResult*>(lp));
    RunningCheckMarks started = std::move(running_check_marks);
    running_check_marks = RunningCheckMarks{};
    if (!r) {
        refresh_list_and_paging();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (!result_for_active_mailbox(r->user, user, true)) {
            older_page_requested = false;  // that page was of the other mailbox
            return;
        }
    }
    // The marks count only if they were recorded for this very result; otherwise the merge gets a
    // null pointer. They live in the local `started`, which outlasts the merge.
    const MarkSnapshot* marks = started.record == r.get() ? &started.marks : nullptr;
    // A toll pass stays silent: with nothing new it stores at most the wall values, and its errors
    // are dropped without a status text.
    if (r->toll_pass) {
        if (r->nothing_new) {
            if (r->wall_set) {
                std::lock_guard<std::recursive_mutex> lock(state_mutex);
                wall_set = true;
                wall_uid = r->wall_uid;
                save_state();
            }
            return;
        }
        if (!r->error.empty()) return;
    }
    PagingState& group = r->sent_box ? sent_paging : inbox_paging;
    // A failed or empty older page goes back to the position on top of the stack, so paging stands
    // where it did before the request. Only the empty page also ends paging; after an error `more`
    // keeps its value.
    if (!r->error.empty() || r->older_page_empty) {
        if (r->older_page && !group.stack.empty()) {
            group.before = group.stack.back();
            group.stack.pop_back();
        }
        older_page_requested = false;
        if (r->older_page_empty) {
            group.more = false;
            set_status(std::string("No older mail."));
        } else {
            set_status(r->error);
        }
        update_paging_buttons();
        return;
    }
    older_page_requested = false;
    group.more = r->more_older;
    // A lowest uid of 0 leaves the earlier value standing.
    if (r->lowest_uid != 0) group.lowest = r->lowest_uid;
    if (r->sent_box) {
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            // Sent mail is replaced as a whole, not merged as the inbox is. The list is stored
            // even in Skrit mode, where the status line and the screen are then left alone.
            sent_letters = std::move(r->letters);
        }
        if (skrit_mode) return;
        set_status(r->status.empty() ? std::string("Sent mail.") : r->status);
        if (current_box == 3) {
            rebuild_letter_list();
            show_letter();
        }
        update_paging_buttons();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        merge_inbox_result(*r, marks);
    }
    // The timer's quiet pass keeps the status line as the user left it.
    if (!r->toll_pass) {
        std::string status = r->status.empty() ? std::string("Mailbox checked.") : r->status;
        if (r->replies_sent != 0) status += " Replies sent.";
        set_status(status);
    }
    r.reset();
    refresh_list_and_paging();
}

// Only a WPARAM of 1 means sent. The write window is closed in that case alone, so after a failure
// the letter is still there, and the warning box is owned by that window if it exists. The wallet
// status and balance jobs start after either outcome.
void on_send_result(WPARAM wp, LPARAM lp) {
    set_letter_send_running(false);
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
    if (popup_calls.set_sending_animation) popup_calls.set_sending_animation(false);
    const bool sent = wp == 1;
    const std::string sentence = send_result_text(sent, text.get());
    set_status(sentence);
    HWND write = popup_calls.write_window ? popup_calls.write_window() : nullptr;
    if (sent) {
        if (write && popup_calls.close_write_window) popup_calls.close_write_window();
    } else {
        MessageBoxW(write && IsWindow(write) ? write : main_window, from_utf8(sentence).c_str(), L"Quillet",
                    MB_OK | MB_ICONWARNING);
    }
    text.reset();
    rebuild_letter_list();
    start_wallet_status_job();
    start_balance_job();
}

void on_search_result(WPARAM wp, LPARAM lp) {
    net_busy = false;
    // This record is released by free_search_result, not by a plain delete.
    std::unique_ptr<SearchResult, decltype(&free_search_result)> r(reinterpret_cast<SearchResult*>(lp),
                                                                   free_search_result);
    if (r) {
        if (r->error.empty()) {
            // A WPARAM of 0 starts a new result set at page 0; other values keep the stored uids,
            // folder and page number and bring only letters.
            if (wp == 0) {
                std::lock_guard<std::recursive_mutex> lock(state_mutex);
                search_uids = r->uids;
                search_folder = r->folder;
                search_page = 0;
            }
            // The text is built first because it needs the letter count, which moving the letters
            // out would lose.
            const std::string status = search_status_text(r->letters.size(), search_uids.size(), search_page, page_n);
            show_search_results(std::move(r->letters), status);
        } else {
            set_status(r->error);
        }
    }
    r.reset();
    update_paging_buttons();
}

}  // namespace

bool on_worker_result(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case kMailCheckMessage:
        on_mail_check(lp);
        return true;
    case kSendEmailMessage:
        on_send_result(wp, lp);
        return true;
    case kSearchMessage:
        on_search_result(wp, lp);
        return true;
    }
    // Other messages get the wallet handler's answer, so false means neither of them took it.
    return on_wallet_result(window, msg, wp, lp);
}
