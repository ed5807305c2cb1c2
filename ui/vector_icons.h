// The 22 vector icons as stroke lists. draw_icon turns an icon id into calls on an IconPainter in
// box coordinates; the GDI+ painter (paint_icon, icon_painter_win.h) draws them, tests record them.
// Pure; safe on any thread.
#pragma once

#include "ui/ui_rect.h"

#include <cstdint>
#include <vector>

struct IconPoint {
    float x = 0, y = 0;
};

// Drawing surface of one icon. Outlines use the painter's one pen (icon colour, width from
// icon_pen_width, round joins and caps); fills name their colour.
class IconPainter {
public:
    virtual ~IconPainter() = default;
    virtual void line(IconPoint a, IconPoint b) = 0;
    // Open polyline through the points.
    virtual void polyline(const std::vector<IconPoint>& pts) = 0;
    // Closed outline; when fill_first, first filled with fill_colour.
    virtual void polygon(const std::vector<IconPoint>& pts, bool fill_first, uint32_t fill_colour) = 0;
    virtual void ellipse(float x, float y, float w, float h) = 0;
    virtual void fill_ellipse(float x, float y, float w, float h, uint32_t colour) = 0;
    virtual void fill_rect(float x, float y, float w, float h, uint32_t colour) = 0;
    // Elliptic arc in the box, angles in degrees clockwise from the x axis.
    virtual void arc(float x, float y, float w, float h, float start, float sweep) = 0;
    virtual void bezier(IconPoint p0, IconPoint p1, IconPoint p2, IconPoint p3) = 0;
    // Open cardinal spline through the points.
    virtual void curve(const std::vector<IconPoint>& pts, float tension) = 0;
};

// Pen width in device pixels: 1.7 for a box 18 px high or more, else 1.45.
float icon_pen_width(int box_height);

// True for the ids that have strokes (1-8, 12-14, 16-26).
bool icon_known(int icon_id);

// Draws icon icon_id into box in colour; filled matters for 12 and 19 only. Returns false and draws
// nothing for an unknown id or a box narrower or lower than 4 px.
bool draw_icon(IconPainter& p, const UiRect& box, int icon_id, uint32_t colour, bool filled);
