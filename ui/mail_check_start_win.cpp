/*
 * Starts the mail check on a worker thread and moves the paging cursors that tell it which page to
 * fetch. Refresh and paging lead to start_mail_check, the quiet toll pass goes its own way, and
 * both set net_busy before start_mail_check_thread copies the settings and marks and detaches the
 * worker. The cursor has to be moved before that call, because the job takes its value there.
 * Search pages go to start_search_more and Skrit mode to start_skrit_inbox instead.
 */
#include "ui/mail_check_start_win.h"

#include "core/account.h"
#include "core/app_state.h"
#include "core/search_list.h"
#include "letters/letter_jobs.h"
#include "mail/mail_check.h"
#include "paymail/identity_helpers.h"
#include "ui/layout_needs_win.h"
#include "ui/letter_list_win.h"
#include "ui/letter_views.h"
#include "ui/main_window_ids.h"
#include "ui/paging_state.h"
#include "ui/search_start_win.h"
#include "ui/status_line_win.h"
#include "ui/stored_letters_win.h"
#include "ui/theme_win.h"
#include "ui/view_state.h"
#include "view/letter_view_win.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

void update_paging_buttons() {
    if (!main_window) return;
    bool older = false, newer = false;
    // Skrit mode has no pages, so both buttons stay disabled.
    if (skrit_mode) {
    } else if (search_list_shown) {
        // Matches left after this page, counted signed so that the result can drop below zero.
        // With 250 matches and pages of 100, page 1 leaves 50 and the button is on; page 2 gives
        // -50 and it is off.
        older = static_cast<int64_t>(search_uids.size()) - int64_t{search_page + 1} * page_n > 0;
        newer = search_page > 0;
    } else {
        const PagingState& group = current_box == 3 ? sent_paging : inbox_paging;
        older = group.more;
        newer = !group.stack.empty();
    }
    if (HWND button = GetDlgItem(main_window, main_id::older_page)) EnableWindow(button, older);
    if (HWND button = GetDlgItem(main_window, main_id::newer_page)) EnableWindow(button, newer);
}

bool start_mail_check_thread(int kind, bool toll) {
    auto job = std::make_unique<MailCheckJob>();
    auto record = std::make_unique<MailCheckResult>();
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        take_mail_check_job(*job, *record);
        // The record's address ties these marks to the one result they belong to. They are taken
        // under the same lock as the job, so no change can slip in between the two.
        running_check_marks.record = record.get();
        running_check_marks.marks = take_mark_snapshot(live_letters);
    }
    const PagingState& group = kind == kCheckSent ? sent_paging : inbox_paging;
    job->kind = kind;
    job->page_size = page_n < 1 ? 100 : page_n;
    job->before = group.before;
    job->older_page = older_page_requested;
    job->toll_pass = toll;
    toll_pass = false;
    try {
        // The thread gets plain pointers while the unique_ptrs still own both objects, so a
        // refused start frees them on return.
        std::thread(mail_check_thread, job.get(), record.get(), static_cast<void*>(main_window)).detach();
    } catch (const std::system_error&) {
        // No worker will post a result to end the job, so the busy flag is cleared here; left set,
        // it would block every later check.
        net_busy = false;
        running_check_marks = RunningCheckMarks{};
        set_status(std::string(kWorkerDidNotStart));
        return false;
    }
    // The thread now owns both objects. release gives up the pointers without touching what they
    // point to, which the running worker may be using.
    job.release();
    record.release();
    return true;
}

void refresh_letters(bool fresh) {
    if (skrit_mode) {
        start_skrit_inbox();
        if (main_window) set_status(std::string(fresh ? "Refreshing paymail." : "Checking paymail."));
        return;
    }
    if (current_box == 3) {
        start_mail_check(kCheckSent, fresh);
        return;
    }
    // The inbox check starts anew whatever `fresh` says; the argument matters for Sent and for the
    // Skrit status text.
    start_mail_check(pull_mode(), true);
}

void start_mail_check(int kind, bool fresh) {
    // A check starts from the stored list: with the letters still being read it waits for them.
    if (net_busy || letters_still_reading(true)) return;
    // The Sent box overrides the kind asked for, so a filter's kind cannot load inbox letters
    // there.
    if (current_box == 3) kind = kCheckSent;
    if (skrit_mode) {
        if (kind == kCheckSent) {
            rebuild_letter_list();
            show_letter();
        }
        return;
    }
    if (imap_host.empty() || user.empty()) {
        // Sent letters already stored are still listed without a mailbox.
        if (kind == kCheckSent) {
            build_sent_view();
            rebuild_letter_list();
            show_letter();
            set_status(std::string("Connect an email to see sent mail."));
            update_paging_buttons();
        } else {
            set_status(std::string("Connect an email first."));
        }
        return;
    }
    // Search results stand in the live list, so the stored letters must be back before the worker
    // start takes its snapshot of that list.
    if (search_list_shown) {
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            leave_search_list();
            search_uids.clear();
            search_page = 0;
        }
        rebuild_letter_list();
        show_letter();
    }
    // Cursor 0 with an empty stack is the newest page. Without `fresh` the position page_letters
    // has just set is kept.
    if (fresh) {
        PagingState& group = kind == kCheckSent ? sent_paging : inbox_paging;
        group.stack.clear();
        group.before = 0;
        older_page_requested = false;
    }
    toll_pass = false;
    // Set before the start: a refused thread clears it, and setting it afterwards would leave it
    // on with no job running.
    net_busy = true;
    set_status(std::string(kind == kCheckSent ? "Reading sent mail." : fresh ? "Checking the mailbox." : "Reading the next page."));
    start_mail_check_thread(kind, false);
}

void start_toll_check() {
    if (!mail_wall || min_sats <= 0 || net_busy || search_list_shown || seen_uid == 0 || imap_host.empty() ||
        user.empty() || letters_still_reading())
        return;
    older_page_requested = false;
    toll_pass = true;
    net_busy = true;
    start_mail_check_thread(kCheckNew, true);
}

void page_letters(bool older) {
    if (net_busy || skrit_mode || letters_still_reading()) return;
    if (search_list_shown) {
        if (older) {
            const long long left = static_cast<long long>(search_uids.size()) -
                                   static_cast<long long>(search_page + 1) * static_cast<long long>(page_n);
            if (left <= 0) return;  // no older page of matches
            ++search_page;
        } else if (search_page > 0) {
            --search_page;
        } else {
            return;
        }
        start_search_more();
        return;
    }
    const bool sent_box = current_box == 3;
    PagingState& group = sent_box ? sent_paging : inbox_paging;
    if (older) {
        if (!group.more || group.lowest < 2) {
            // nothing older than UID 1 can exist
            group.more = false;
            update_paging_buttons();
            return;
        }
        // Going older remembers the current cursor and continues below the lowest uid shown. From
        // cursor 0 with lowest 401 the stack becomes {0} and the cursor 401; going newer pops the
        // 0 again.
        group.stack.push_back(group.before);
        group.before = group.lowest;
        older_page_requested = true;
    } else {
        if (group.stack.empty()) return;
        group.before = group.stack.back();
        group.stack.pop_back();
        older_page_requested = false;
    }
    // `fresh` must be false, or start_mail_check would reset the cursor that was just moved.
    start_mail_check(sent_box ? kCheckSent : pull_mode(), false);
}
