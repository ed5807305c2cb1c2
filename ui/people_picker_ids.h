// The people picker's control and command ids, named once; the numbers stay as they are.
// No Win32; any thread.
#pragma once

namespace people_id {
enum : int {
    list = 2211,
    add_to = 2212,
    add_cc = 2213,
    close = 2214,
    emails_tab = 2222,
    skrits_tab = 2223,
};
}  // namespace people_id
