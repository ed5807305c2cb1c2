// The filter and sort popup's row ids, named once; the numbers stay as they are. A filter's id is
// `latest` plus its pull mode, an order's `newest_first` plus its sort order. No Win32; any thread.
#pragma once

namespace filter_id {
enum : int {
    latest = 4101,
    unread = 4102,
    new_letters = 4103,
    flagged = 4105,
    favourites = 4106,
    high_priority = 4107,
    newest_first = 4111,
    oldest_first = 4112,
    largest_first = 4113,
    smallest_first = 4114,
};
}  // namespace filter_id
