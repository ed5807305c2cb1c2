// Process-wide pictures and flags set by the start-up code and read by the main window and popups.
// UI thread only.
#pragma once

#include <windows.h>

namespace Gdiplus {
class Bitmap;
}

// The logo from the program's picture resource; null when it is missing or does not decode.
extern Gdiplus::Bitmap* logo_bitmap;
// Program icon 101 at 32 x 32 and 16 x 16; null when the load failed.
extern HICON big_icon, small_icon;
// False until the main window has been shown the first time.
extern bool placement_tracking;

// Draws the logo scaled into the box with high-quality bicubic interpolation; nothing without a logo.
void draw_logo(HDC dc, int x, int y, int w, int h);
