// The people picker's remembered size: the outer size it opens with from the stored pick_w/pick_h,
// and whether a size it was left at is worth storing. Stored sizes are physical pixels; the
// thresholds and defaults are 96-DPI lengths scaled. Pure; any thread.
#pragma once

#include "dialogs/write_layout.h"

struct PeopleSize {
    int w = 0, h = 0;
};

// The stored size, or 420 x 480 (scaled) for a stored width below 320 or a height below 280 (scaled),
// each side on its own.
PeopleSize people_open_size(int pick_w, int pick_h, const Scale& s);
// The window was left at w x h: store it when it is at least 280 x 240 (scaled) and differs from the
// stored size.
bool people_size_worth_storing(int w, int h, int pick_w, int pick_h, const Scale& s);
