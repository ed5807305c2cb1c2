// The settings window's control ids and those of the themes window it opens, named once; the numbers stay
// as they are. No Win32; any thread.
#pragma once

namespace settings_id {
enum : int {
    pay_as = 2115,
    close = 2116,
    themes = 2120,
    connect = 2121,
    version = 2122,
    toll = 2128,
    addresses = 2131,
    background = 2137,
    add_background = 2138,
    remove_background = 2140,
    unit = 2150,
    startup = 2158,
};
}  // namespace settings_id

namespace theme_id {
enum : int {
    theme_list = 2119,
    close = 2126,
};
}  // namespace theme_id
