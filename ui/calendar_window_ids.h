// The calendar window's control and command ids, named once; the numbers stay as they are.
// No Win32; any thread.
#pragma once

namespace calendar_id {
enum : int {
    previous_month = 2601,
    note = 2602,
    next_month = 2603,
    save_note = 2604,
    close = 2605,
};
}  // namespace calendar_id
