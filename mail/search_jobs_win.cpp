// The search workers' hand-over to the main window.
#include "mail/search_jobs.h"

#include <windows.h>

bool post_search_result(void* window, SearchResult* result, bool older_page) {
    return PostMessageW(static_cast<HWND>(window), kSearchMessage, older_page ? 1 : 0,
                        reinterpret_cast<LPARAM>(result)) != 0;
}
