/*
 * Draws an icon by giving draw_icon a painter that turns its abstract strokes and fills into GDI+
 * calls. paint_icon checks the arguments, then sets up the Graphics and the painter on its stack
 * for a single drawing. Outlines share one pen made from the icon's colour and width, while each
 * fill builds a brush from the colour it is passed.
 */
#include "ui/icon_painter_win.h"

#include "ui/gdiplus_win.h"
#include "ui/vector_icons.h"

#include <vector>

namespace {

using Gdiplus::PointF;

class GdiplusIconPainter : public IconPainter {
public:
    GdiplusIconPainter(Gdiplus::Graphics& g, COLORREF colour, float width)
        : g_(g), pen_(gdip_colour(colour), width) {
        pen_.SetLineJoin(Gdiplus::LineJoinRound);
        pen_.SetStartCap(Gdiplus::LineCapRound);
        pen_.SetEndCap(Gdiplus::LineCapRound);
    }

    void line(IconPoint a, IconPoint b) override { g_.DrawLine(&pen_, a.x, a.y, b.x, b.y); }
    void polyline(const std::vector<IconPoint>& pts) override {
        auto p = convert(pts);
        g_.DrawLines(&pen_, p.data(), static_cast<INT>(p.size()));
    }
    // The fill goes down first so that the inner half of the outline stays visible over it.
    void polygon(const std::vector<IconPoint>& pts, bool fill_first, uint32_t fill) override {
        auto p = convert(pts);
        if (fill_first) {
            Gdiplus::SolidBrush brush(gdip_colour(fill));
            g_.FillPolygon(&brush, p.data(), static_cast<INT>(p.size()));
        }
        g_.DrawPolygon(&pen_, p.data(), static_cast<INT>(p.size()));
    }
    void ellipse(float x, float y, float w, float h) override { g_.DrawEllipse(&pen_, x, y, w, h); }
    void fill_ellipse(float x, float y, float w, float h, uint32_t c) override {
        Gdiplus::SolidBrush brush(gdip_colour(c));
        g_.FillEllipse(&brush, x, y, w, h);
    }
    void fill_rect(float x, float y, float w, float h, uint32_t c) override {
        Gdiplus::SolidBrush brush(gdip_colour(c));
        g_.FillRectangle(&brush, x, y, w, h);
    }
    // DrawArc takes start and sweep in degrees, clockwise from the x axis; the box bounds the
    // whole ellipse, not just the arc.
    void arc(float x, float y, float w, float h, float start, float sweep) override {
        g_.DrawArc(&pen_, x, y, w, h, start, sweep);
    }
    void bezier(IconPoint p0, IconPoint p1, IconPoint p2, IconPoint p3) override {
        g_.DrawBezier(&pen_, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    }
    void curve(const std::vector<IconPoint>& pts, float tension) override {
        auto p = convert(pts);
        g_.DrawCurve(&pen_, p.data(), static_cast<INT>(p.size()), tension);
    }

private:
    // GDI+ wants a contiguous PointF array, so callers keep the returned vector in a local until
    // the draw call is done.
    static std::vector<PointF> convert(const std::vector<IconPoint>& pts) {
        std::vector<PointF> out;
        out.reserve(pts.size());
        for (auto p : pts) out.emplace_back(p.x, p.y);
        return out;
    }
    // Borrowed, so the Graphics must outlive the painter; paint_icon declares it first for that.
    Gdiplus::Graphics& g_;
    Gdiplus::Pen pen_;
};

}  // namespace

void paint_icon(HDC dc, const RECT& box, int icon_id, COLORREF colour, bool filled) {
    UiRect b{box.left, box.top, box.right, box.bottom};
    if (!dc || !icon_known(icon_id) || b.width() < 4 || b.height() < 4) return;
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    GdiplusIconPainter painter(g, colour, icon_pen_width(b.height()));
    draw_icon(painter, b, icon_id, colour, filled);
}
