/*
 * Starts the two search workers from the UI thread. Each starter copies what its worker needs into
 * heap records, with the state snapshot taken under state_mutex, raises net_busy and launches a
 * detached thread. The records change owner only once the thread exists.
 */
#include "ui/search_start_win.h"

#include "core/app_state.h"
#include "core/search_list.h"
#include "mail/search_jobs.h"
#include "ui/layout_needs_win.h"
#include "ui/mail_check_start_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

void start_search(const SearchCriteria& criteria) {
    if (net_busy) {
        set_status(std::string("Busy."));
        return;
    }
    auto snapshot = std::make_unique<SearchSnapshot>();
    {
        // One lock covers both the mailbox check and the snapshot, so no other holder can change
        // the state in between; it is released before the worker starts.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (imap_host.empty() || user.empty()) {
            set_status(std::string("Connect an email first."));
            return;
        }
        *snapshot = take_search_snapshot();
    }
    // The worker can outlive the caller's criteria, so it gets its own copy.
    auto copy = std::make_unique<SearchCriteria>(criteria);
    net_busy = true;
    set_status(std::string("Searching."));
    try {
        std::thread(search_thread, snapshot.get(), copy.get(), static_cast<void*>(main_window)).detach();
    } catch (const std::system_error&) {
        // No worker runs that could report an end, so the flag is lowered here; otherwise every
        // later search would answer "Busy."
        net_busy = false;
        set_status(std::string(kWorkerDidNotStart));
        return;
    }
    // The running worker already holds these pointers, so the unique_ptrs must let go. Releasing
    // before the launch would leak both records when std::thread throws.
    snapshot.release();
    copy.release();
}

void start_search_more() {
    if (net_busy || search_uids.empty()) return;
    int page = search_page;
    std::vector<uint64_t> uids = search_page_uids(search_uids, page_n, page);
    if (uids.empty()) {
        // search_page was moved before this call: an empty page 3 goes back to 2, while page 0
        // stays.
        if (page > 0) search_page = page - 1;
        set_status(std::string("No older mail."));
        update_paging_buttons();
        return;
    }
    auto snapshot = std::make_unique<SearchSnapshot>();
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        *snapshot = take_search_snapshot();
    }
    auto job = std::make_unique<SearchMoreJob>(SearchMoreJob{std::move(uids), search_folder, page});
    net_busy = true;
    set_status(std::string(page > 0 ? "Older matches." : "Reading matches."));
    try {
        std::thread(search_more_thread, snapshot.get(), job.get(), static_cast<void*>(main_window)).detach();
    } catch (const std::system_error&) {
        net_busy = false;
        set_status(std::string(kWorkerDidNotStart));
        return;
    }
    snapshot.release();
    job.release();
}
