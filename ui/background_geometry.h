// Where the background picture lands: the fit or fill scale, its drawn size and place for an area of
// the main window, seen from a device context whose origin lies at (dx, dy). Pure; any thread.
#pragma once

#include "ui/ui_rect.h"

#include <optional>

// The picture's rectangle in the device context's coordinates; nullopt when the picture has no
// size (width or height 0) or the area is empty. fit keeps the whole picture inside the area, fill
// covers it; x_frac and y_frac shift it by that fraction of the area's width and height.
std::optional<UiRect> background_draw_rect(int area_w, int area_h, int pic_w, int pic_h, bool fit, float x_frac,
                                           float y_frac, int dx, int dy);
