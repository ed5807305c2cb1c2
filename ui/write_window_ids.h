// The write window's control ids, named once; the numbers stay as they are.
// No Win32; any thread.
#pragma once

namespace write_id {
enum : int {
    to = 2201,
    subject = 2202,
    letter = 2203,
    sats = 2204,
    ordinal = 2205,
    send = 2206,        // sends as the mode's own kind of letter
    close = 2207,
    skrit_note = 2208,  // the paymail letter's limits, in a Skrit window only
    cc = 2209,
    people_button = 2210,
    count = 2215,
    count_label = 2216,
    date = 2217,
    calendar_subject = 2218,
    date_button = 2219,
    sending_dots = 2220,
    send_other = 2221,  // sends as the other kind of letter
    status = 2224,
    to_label = 2225,
    cc_label = 2226,
    subject_label = 2227,
    date_label = 2228,
    calendar_subject_label = 2229,
    letter_label = 2230,
    sats_label = 2231,
    ordinal_label = 2232,
    attach = 2233,
    file_strip = 2234,
};
}  // namespace write_id
