// The date picker's control ids, named once; the numbers stay as they are.
// No Win32; any thread.
#pragma once

namespace date_picker_id {
enum : int {
    previous_month = 2611,
    next_month = 2613,
};
}  // namespace date_picker_id
