// Paging of the inbox and the Sent list. Owned by the UI thread.
#pragma once

#include <cstdint>
#include <vector>

struct PagingState {
    std::vector<uint64_t> stack;  // the `before` cursors of the newer pages
    uint64_t before = 0;          // 0 lists the newest page, else UIDs below this value
    uint64_t lowest = 0;          // lowest UID of the page shown
    bool more = false;            // older letters exist below the page shown
};

inline PagingState inbox_paging;
inline PagingState sent_paging;

// Back to the newest page with no history (an account switch).
inline void reset_paging(PagingState& paging) { paging = PagingState{}; }
