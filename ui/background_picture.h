// The main window's background picture, loaded from the `background` setting, and the painter that
// lays the body gradient and the picture under any part of the main window. UI thread only (and
// load_state before any window exists).
#pragma once

// Frees the previous picture; when `background` names a file that exists, loads it (a file that is
// not a picture leaves none). Reports nothing.
void load_background_picture();

#ifdef _WIN32
#include <windows.h>

namespace Gdiplus {
class Bitmap;
}
// The loaded picture, null when there is none. Held in memory: the file is not kept open.
extern Gdiplus::Bitmap* background_bitmap;

// Paints the body gradient (palette [0] to [1]) over `area` (client coordinates of the main window)
// and, with a bitmap, the picture fitted or filled and shifted by the fractions, into a device
// context whose origin lies at (dx, dy) of the client. fast_scaling picks nearest-neighbour
// sampling; skip_picture paints the gradient alone.
void draw_background(HDC dc, Gdiplus::Bitmap* bitmap, bool fit, const RECT& area, int dx, int dy, float x_frac,
                     float y_frac, bool fast_scaling, bool skip_picture);
#endif
