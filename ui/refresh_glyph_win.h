// The circular-arrow glyph of the main window's refresh and older-page buttons and of the spend
// line. UI thread only.
#pragma once

#include <windows.h>

// Draws the glyph anti-aliased into the square: a 270-degree arc from 50 degrees, inset 1.5 px,
// 1.6 px pen with round joins, and a small filled triangular head at its end on the right.
void paint_refresh_glyph(HDC dc, const RECT& square, COLORREF colour);
