// The write window's control ids that its parts look up, named once; the numbers stay as they are.
// No Win32; any thread.
#pragma once

namespace write_id {
enum : int {
    sats = 2204,
    ordinal = 2205,
    people_button = 2210,
    count = 2215,
    count_label = 2216,
    date = 2217,
    date_button = 2219,
    file_strip = 2234,
};
}  // namespace write_id
