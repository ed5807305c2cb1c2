// The search workers: the first page of a server search (every matching UID and the summaries of the
// newest page of them) and each older page of the same matches. Each runs on one detached worker
// with its own snapshot, taken under state_mutex, and hands back one SearchResult with
// kSearchMessage (wParam 0 the first page, 1 an older page).
#pragma once

#include "core/letter.h"
#include "core/worker_messages.h"
#include "mail/imap_search.h"
#include "mail/mail_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SearchResult {
    std::string error;
    std::vector<Letter> letters;
    std::vector<uint64_t> uids;  // first page only: every match, ascending
    std::string folder;          // first page only
};
void free_search_result(SearchResult* result);

// The older-matches job: the UIDs of one page, their folder and the page index.
struct SearchMoreJob {
    std::vector<uint64_t> uids;
    std::string folder;
    int32_t page = 0;
};

// The snapshot both workers start from.
struct SearchSnapshot {
    MailSettings settings;
    bool use_gmail = false;
    std::string client_id;
    std::string client_secret;
    OAuthToken token;
    int page_size = 100;
};
// Caller holds state_mutex.
SearchSnapshot take_search_snapshot();

// The first page: the Gmail refresh (stored back into its own account), the search, the newest
// page_size matches read. Never null.
SearchResult* search_worker(SearchSnapshot snapshot, const SearchCriteria& criteria);
// An older page of the same matches; a refreshed token is stored back into its own account too.
SearchResult* search_more_worker(SearchSnapshot snapshot, const SearchMoreJob& job);

// The page of `uids` (ascending) with index `page` counted from the newest: the positions
// max(end - p, 0) up to end = max(n - p x page, 0).
std::vector<uint64_t> search_page_uids(const std::vector<uint64_t>& uids, int page_size, int page);

// The thread bodies: run, wipe the snapshot's secrets, post to `window` (freeing the result when the
// post fails), free the parameter.
void search_thread(SearchSnapshot* snapshot, SearchCriteria* criteria, void* window);
void search_more_thread(SearchSnapshot* snapshot, SearchMoreJob* job, void* window);
// Posts the result (wParam 1 for an older page); false when it could not be posted, and the result
// is then freed. Platform file.
bool post_search_result(void* window, std::unique_ptr<SearchResult> result, bool older_page);
