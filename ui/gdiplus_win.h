// GDI+ for the painting kit: the C++ headers need objidl.h, which WIN32_LEAN_AND_MEAN keeps out of
// windows.h. UI thread only (GDI+ is started at start-up).
#pragma once

#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>

// COLORREF as an opaque (or alpha-weighted) GDI+ colour.
inline Gdiplus::Color gdip_colour(COLORREF c, BYTE alpha = 255) {
    return Gdiplus::Color(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}
