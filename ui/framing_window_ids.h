// The framing window's control ids (placing a background picture), named once; the numbers stay as they
// are. No Win32; any thread.
#pragma once

namespace framing_id {
enum : int {
    fit = 2141,
    fill = 2142,
    use = 2143,
    cancel = 2144,
    left = 2145,
    right = 2146,
    up = 2147,
    down = 2148,
};
}  // namespace framing_id
