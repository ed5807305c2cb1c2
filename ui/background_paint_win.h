// The background painter with the main window's live state: it scales fast during a move, resize
// or splitter drag and leaves the picture out while the splitter is dragged. UI thread only.
#pragma once

#include <windows.h>

namespace Gdiplus {
class Bitmap;
}

// Body gradient and, with a bitmap, the picture for `area` (main window client coordinates) into a
// device context whose origin lies at (dx, dy) of the client.
void paint_background_picture(HDC dc, Gdiplus::Bitmap* bitmap, bool fit, const RECT& area, int dx, int dy,
                              float x_frac, float y_frac);
// paint_background_picture with the loaded picture and the stored fit flag and offsets.
void paint_window_background(HDC dc, const RECT& area, int dx, int dy);
void paint_window_background(HDC dc, const RECT& client);
