// The main window's starters of a server search and of its older pages (mail/search_jobs.h). Both
// share net_busy with the other network jobs. UI thread only.
#pragma once

#include "mail/imap_search.h"

// The search window's Search button: "Busy." while a network job runs, "Connect an email first."
// without a mailbox, else "Searching." and the first-page worker.
void start_search(const SearchCriteria& criteria);
// After page_letters moved search_page: reads that page of search_uids on a worker, or steps the
// index back with "No older mail." when the page is empty.
void start_search_more();
