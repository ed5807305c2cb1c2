// The person and gear glyphs of the owner-drawn buttons. Sizes are written for 96 DPI and scaled
// by ui_dpi. UI thread only.
#pragma once

#include <windows.h>

// A head (circle of radius 7 from 6 below the top, centred) and shoulders (arc 200 deg sweeping 140
// in a 20 x 18 box from 15 below the top), 2 px pen (1.6 when that scales below 2).
void paint_person_glyph(HDC dc, const RECT& rect, COLORREF colour);
// An eight-toothed gear (outer radius 10, inner 7) centred in the rectangle, filled with the glyph
// colour, with a hole of radius 3 in the hole colour.
void paint_gear_glyph(HDC dc, const RECT& rect, COLORREF glyph, COLORREF hole);
