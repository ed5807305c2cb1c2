// The contacts window's control and command ids, named once; the numbers stay as they are.
// No Win32; any thread.
#pragma once

namespace contacts_id {
enum : int {
    list = 2301,
    name = 2302,
    email = 2303,
    paymail = 2304,
    add = 2305,
    remove = 2306,
    write = 2307,
    from_letter = 2308,
    close = 2309,
    emails_tab = 2310,
    skrits_tab = 2311,
    email_label = 2312,
    paymail_label = 2313,
    name_label = 2314,
};
}  // namespace contacts_id
