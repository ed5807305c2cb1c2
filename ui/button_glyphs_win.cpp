/*
 * Draws the person as stroked outlines and the gear as a filled path, using GDI+ on the caller's
 * device context. Both place themselves from the given rectangle and do nothing when the context
 * is null. GDI+ must already be started when they are called.
 */
#include "ui/button_glyphs_win.h"

#include "core/text_helpers.h"
#include "ui/gdiplus_win.h"
#include "ui/window_geometry.h"

#include <cmath>

void paint_person_glyph(HDC dc, const RECT& rc, COLORREF colour) {
    if (!dc) return;
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    float width = static_cast<float>(dpi_scale(2));
    Gdiplus::Pen pen(gdip_colour(colour), width < 2 ? 1.6f : width);
    float mx = static_cast<float>(rc.left + rc.right) / 2;
    float top = static_cast<float>(rc.top);
    float r = static_cast<float>(dpi_scale(7));
    g.DrawEllipse(&pen, mx - r, top + static_cast<float>(dpi_scale(6)), 2 * r, 2 * r);
    // GDI+ angles run clockwise from three o'clock, so 200 to 340 is the top of the ellipse and
    // the shoulders open downward.
    g.DrawArc(&pen, mx - static_cast<float>(dpi_scale(10)), top + static_cast<float>(dpi_scale(15)),
              static_cast<float>(dpi_scale(20)), static_cast<float>(dpi_scale(18)), 200, 140);
}

void paint_gear_glyph(HDC dc, const RECT& rc, COLORREF glyph, COLORREF hole) {
    if (!dc) return;
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    const float pi = 3.14159265f;
    float cx = static_cast<float>(rc.left + rc.right) / 2, cy = static_cast<float>(rc.top + rc.bottom) / 2;
    float ro = static_cast<float>(dpi_scale(10)), ri = static_cast<float>(dpi_scale(7));
    float rh = static_cast<float>(dpi_scale(3));
    auto at = [&](float radius, float deg) {
        float t = deg * pi / 180;
        return Gdiplus::PointF(cx + radius * std::cos(t), cy + radius * std::sin(t));
    };
    Gdiplus::GraphicsPath path;
    // Each tooth owns 45 degrees, the first from -90, the top. For i = 0 the edge climbs from the
    // inner radius at -87.3 to the outer at -80.1, follows the outer arc for 11.7 degrees, and
    // drops to the inner radius at -61.2. The path itself joins that point to the next tooth's
    // start at -42.3, and CloseFigure joins the last tooth to the first.
    for (int i = 0; i < 8; ++i) {
        float u = static_cast<float>(i) * 45 - 90;
        path.AddLine(at(ri, u + 2.7f), at(ro, u + 9.9f));
        path.AddArc(cx - ro, cy - ro, 2 * ro, 2 * ro, u + 9.9f, 21.6f - 9.9f);
        path.AddLine(at(ro, u + 21.6f), at(ri, u + 28.8f));
    }
    path.CloseFigure();
    Gdiplus::SolidBrush fill(gdip_colour(glyph));
    g.FillPath(&fill, &path);
    // The hole is painted over the gear, not cut out, so it looks open only if its colour matches
    // the face behind.
    Gdiplus::SolidBrush hole_brush(gdip_colour(hole));
    g.FillEllipse(&hole_brush, cx - rh, cy - rh, 2 * rh, 2 * rh);
}
