/*
 * Draws an open circle with GDI+ and computes a triangle that continues it as an arrow head. The
 * head follows from the arc's end angle, so changing start or sweep moves it along.
 */
#include "ui/refresh_glyph_win.h"

#include "ui/gdiplus_win.h"

#include <cmath>

void paint_refresh_glyph(HDC dc, const RECT& sq, COLORREF colour) {
    float side = static_cast<float>(std::min(sq.right - sq.left, sq.bottom - sq.top));
    if (!dc || side < 4) return;
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    const float inset = 1.5f;
    float x = static_cast<float>(sq.left) + inset, y = static_cast<float>(sq.top) + inset;
    float d = side - 2 * inset;
    Gdiplus::Pen pen(gdip_colour(colour), 1.6f);
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    const float start = 50, sweep = 270;
    g.DrawArc(&pen, x, y, d, d, start, sweep);

    // The head points along the arc's direction at its end (upper right).
    const float pi = 3.14159265f;
    // 50 + 270 gives 320 degrees: cosine 0.77, sine -0.64. As y grows downwards, that end lies at
    // the upper right.
    float t = (start + sweep) * pi / 180;
    float r = d / 2, cx = x + r, cy = y + r;
    float ex = cx + r * std::cos(t), ey = cy + r * std::sin(t);
    float tx = -std::sin(t), ty = std::cos(t);  // tangent, clockwise on screen
    float nx = std::cos(t), ny = std::sin(t);   // outward normal
    // A 16 px square leaves d = 13 and a head of 3.64 px; the 2.5 floor takes over once d is below
    // about 9.
    float a = std::max(2.5f, d * 0.28f);
    Gdiplus::PointF head[3] = {{ex + tx * a, ey + ty * a}, {ex + nx * a * 0.8f, ey + ny * a * 0.8f},
                               {ex - nx * a * 0.8f, ey - ny * a * 0.8f}};
    Gdiplus::SolidBrush brush(gdip_colour(colour));
    g.FillPolygon(&brush, head, 3);
}
