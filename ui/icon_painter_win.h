// Draws the vector icons (ui/vector_icons.h) with GDI+ into a device context. UI thread only.
#pragma once

#include <windows.h>

// Draws icon icon_id into the box in one colour (anti-aliased, half-pixel offset, round pen of
// icon_pen_width). filled matters for icons 12 and 19. Unknown ids and boxes under 4 px draw
// nothing and leave the device context as it was. Failures of single GDI+ calls leave the icon
// incomplete and are not reported.
void paint_icon(HDC dc, const RECT& box, int icon_id, COLORREF colour, bool filled);
