// The rules window's control and command ids, named once; the numbers stay as they are.
// No Win32; any thread.
#pragma once

namespace rules_id {
enum : int {
    email_kind = 2701,
    skrit_kind = 2702,
    from = 2703,
    folder = 2704,
    add = 2705,
    rule_list = 2706,
    remove = 2707,
    close = 2708,
};
}  // namespace rules_id
