// The search workers' hand-over to the main window.
#include "mail/search_jobs.h"

#include "core/post_owned_win.h"

bool post_search_result(void* window, std::unique_ptr<SearchResult> result, bool older_page) {
    return post_owned(static_cast<HWND>(window), kSearchMessage, std::move(result), older_page ? 1 : 0);
}
