// The new-folder window's control ids, named once; the numbers stay as they are.
// No Win32; any thread.
#pragma once

namespace folders_id {
enum : int {
    name = 2501,
    create = 2502,
    close = 2503,
};
}  // namespace folders_id
