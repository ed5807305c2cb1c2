// The native build has no windows to post to: the thread frees the result itself.
#include "mail/search_jobs.h"

bool post_search_result(void*, std::unique_ptr<SearchResult>, bool) { return false; }
