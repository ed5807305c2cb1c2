/*
 * Runs a server search away from the window's thread and turns the matches into letters. A
 * snapshot taken under the lock feeds a worker, which renews the Gmail sign-in if needed, talks to
 * IMAP and fills a SearchResult; the thread body then wipes the snapshot and posts the result. The
 * first failing step puts its sentence in the result's error and ends the run, so a result is
 * posted either way.
 */
#include "mail/search_jobs.h"

#include "wallet/wallet_files.h"
#include "core/app_state.h"
#include "mail/mail_check.h"
#include "mail/oauth.h"

#include <algorithm>

namespace {

void wipe_snapshot(SearchSnapshot& s) {
    wipe_string(s.settings.pass);
    wipe_string(s.settings.access_token);
    wipe_string(s.client_secret);
}

// The IMAP calls are given only the settings, so the token must be copied there after the refresh;
// without that they would log in with the one from the snapshot.
std::string refresh_if_gmail(SearchSnapshot& s) {
    if (!s.use_gmail) return {};
    std::string error = refresh_gmail_token(s.client_id, s.client_secret, s.token);
    if (error.empty()) s.settings.access_token = s.token.access_token;
    return error;
}

}  // namespace

void free_search_result(SearchResult* result) { delete result; }

SearchSnapshot take_search_snapshot() {
    SearchSnapshot s;
    s.settings = make_mail_settings();
    s.use_gmail = use_gmail;
    s.client_id = client_id;
    s.client_secret = client_secret;
    s.token = OAuthToken{user, access_token, refresh, token_expiry};
    s.page_size = page_n < 1 ? 100 : page_n;
    return s;
}

// With 250 UIDs and a page size of 100, page 0 is positions 150 to 249, page 1 is 50 to 149, page
// 2 is 0 to 49 and page 3 is empty.
std::vector<uint64_t> search_page_uids(const std::vector<uint64_t>& uids, int page_size, int page) {
    if (page_size < 1) page_size = 100;
    int64_t n = static_cast<int64_t>(uids.size());
    // Multiplied in 64 bits, so a large page index cannot overflow int; a page past the oldest
    // match clamps to an empty range.
    int64_t end = std::max<int64_t>(n - int64_t{page_size} * page, 0);
    int64_t start = std::max<int64_t>(end - page_size, 0);
    return std::vector<uint64_t>(uids.begin() + start, uids.begin() + end);
}

SearchResult* search_worker(SearchSnapshot snapshot, const SearchCriteria& criteria) {
    auto* result = new SearchResult;
    result->error = refresh_if_gmail(snapshot);
    if (!result->error.empty()) return result;
    // Stored before the search, so a refreshed sign-in is kept even when the search then fails.
    if (snapshot.use_gmail) store_gmail_token(snapshot.token);
    result->error = imap_search_uids(snapshot.settings, criteria, result->folder, result->uids);
    // No matches is a success: the result goes back with no error and no letters, and no summaries
    // are fetched.
    if (!result->error.empty() || result->uids.empty()) return result;
    std::vector<uint64_t> page = search_page_uids(result->uids, snapshot.page_size, 0);
    std::vector<MessageSummary> summaries;
    result->error = fetch_folder_summaries(snapshot.settings, result->folder, page, summaries);
    if (!result->error.empty()) return result;
    for (const MessageSummary& s : summaries) {
        Letter l = init_letter();
        apply_summary_to_letter(l, s, criteria.folder == 2);
        result->letters.push_back(std::move(l));
    }
    return result;
}

SearchResult* search_more_worker(SearchSnapshot snapshot, const SearchMoreJob& job) {
    auto* result = new SearchResult;
    result->error = refresh_if_gmail(snapshot);
    if (!result->error.empty()) return result;
    if (snapshot.use_gmail) store_gmail_token(snapshot.token);
    std::vector<MessageSummary> summaries;
    result->error = fetch_folder_summaries(snapshot.settings, job.folder, job.uids, summaries);
    if (!result->error.empty()) return result;
    for (const MessageSummary& s : summaries) {
        Letter l = init_letter();
        l.uid = s.uid;
        l.message_id = s.message_id;
        l.from = s.from;
        l.to = s.to;
        l.subject = s.subject;
        l.date = s.date;
        l.unread = s.unread;
        // The folder named by the summary wins; the job's folder only fills in when the summary
        // has none.
        l.folder = !s.folder.empty() ? s.folder : job.folder;
        result->letters.push_back(std::move(l));
    }
    return result;
}

void search_thread(SearchSnapshot* snapshot, SearchCriteria* criteria, void* window) {
    SearchResult* result = search_worker(*snapshot, *criteria);
    // search_worker ran on its own copy, so this original still holds the password and needs its
    // own wipe, done before the memory is freed.
    wipe_snapshot(*snapshot);
    delete snapshot;
    delete criteria;
    post_search_result(window, std::unique_ptr<SearchResult>(result), false);
}

void search_more_thread(SearchSnapshot* snapshot, SearchMoreJob* job, void* window) {
    SearchResult* result = search_more_worker(*snapshot, *job);
    wipe_snapshot(*snapshot);
    delete snapshot;
    delete job;
    post_search_result(window, std::unique_ptr<SearchResult>(result), true);
}
