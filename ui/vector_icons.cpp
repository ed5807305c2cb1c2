/*
 * Turns an icon id into pen strokes and fills on an IconPainter. draw_icon rejects unknown ids and
 * tiny boxes, builds a Frame from the box, and its switch issues the strokes in fractions of that
 * box, with (0, 0) at the top left and y growing downwards. Shapes used more than once come from
 * the small helpers, which take the same Frame. Calls are painted in order, so fills that belong
 * under an outline come before it and those that belong on top come after.
 */
#include "ui/vector_icons.h"

#include <initializer_list>

namespace {

// Maps the icon's unit coordinates onto its box.
struct Frame {
    float left, top, w, h;
    // Nothing is clamped: in a box at left 100 and 20 wide, x 0.30 lands on 106, and a value above
    // 1 would fall outside the box.
    IconPoint at(float x, float y) const { return {left + x * w, top + y * h}; }
    std::vector<IconPoint> pts(std::initializer_list<IconPoint> unit) const {
        std::vector<IconPoint> out;
        for (IconPoint u : unit) out.push_back(at(u.x, u.y));
        return out;
    }
};

constexpr uint32_t kSkritGold = colour_rgb(0xFF, 0xC4, 0x30);

void line(IconPainter& p, const Frame& f, float x1, float y1, float x2, float y2) {
    p.line(f.at(x1, y1), f.at(x2, y2));
}

// The two slanted lines start in the top corners and meet at (0.50, 0.58).
void envelope(IconPainter& p, const Frame& f, uint32_t c) {
    p.polygon(f.pts({{0.06f, 0.30f}, {0.94f, 0.30f}, {0.94f, 0.90f}, {0.06f, 0.90f}}), false, c);
    line(p, f, 0.06f, 0.30f, 0.50f, 0.58f);
    line(p, f, 0.94f, 0.30f, 0.50f, 0.58f);
}

// (ax, ay) is the top-left corner of the head's box, not its centre. The head is centred at ax +
// 0.15 and the arc below it at ax + 0.16, so the two move together.
void figure(IconPainter& p, const Frame& f, float ax, float ay) {
    IconPoint head = f.at(ax, ay);
    p.ellipse(head.x, head.y, 0.3f * f.w, 0.3f * f.h);
    IconPoint sh = f.at(ax - 0.08f, ay + 0.32f);
    // From 200 degrees over 140 to 340, passing the top at 270: only the upper part of the ellipse
    // is drawn.
    p.arc(sh.x, sh.y, 0.48f * f.w, 0.46f * f.h, 200, 140);
}

// The part that icons 21 and 22 share: three uprights, with top and bottom bars that stop at x
// 0.58. Both cases carry on from that x, so a change here must be matched there.
void cage_left(IconPainter& p, const Frame& f) {
    line(p, f, 0.16f, 0.08f, 0.16f, 0.92f);
    line(p, f, 0.16f, 0.08f, 0.58f, 0.08f);
    line(p, f, 0.16f, 0.92f, 0.58f, 0.92f);
    line(p, f, 0.34f, 0.08f, 0.34f, 0.92f);
    line(p, f, 0.50f, 0.08f, 0.50f, 0.92f);
}

// A filled disc of diameter d (a fraction of the width) centred on a unit point.
void disc(IconPainter& p, const Frame& f, float cx, float cy, float d, uint32_t c) {
    IconPoint m = f.at(cx, cy);
    // Both sides come from the width, which keeps the disc round in a box that is not square. In a
    // 20 x 20 box at the origin, icon 14's disc has side 6 and corner (7, 7.4).
    float side = d * f.w;
    p.fill_ellipse(m.x - side / 2, m.y - side / 2, side, side, c);
}

}  // namespace

float icon_pen_width(int box_height) { return box_height >= 18 ? 1.7f : 1.45f; }

// Must agree with the switch in draw_icon: an id let through here without a case there would draw
// nothing and still return true.
bool icon_known(int id) { return (id >= 1 && id <= 8) || (id >= 12 && id <= 14) || (id >= 16 && id <= 26); }

bool draw_icon(IconPainter& p, const UiRect& box, int id, uint32_t c, bool filled) {
    if (!icon_known(id) || box.width() < 4 || box.height() < 4) return false;
    // Kept as floats so that strokes can fall between pixels: 0.06 of a 20 px box is 1.2.
    Frame f{static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.width()),
            static_cast<float>(box.height())};
    switch (id) {
    case 1:
        // With false the polygon is outline only and the colour passed along is not used for
        // filling.
        p.polygon(f.pts({{0.06f, 0.30f}, {0.30f, 0.30f}, {0.40f, 0.48f}, {0.60f, 0.48f}, {0.70f, 0.30f},
                         {0.94f, 0.30f}, {0.80f, 0.88f}, {0.20f, 0.88f}}),
                  false, c);
        break;
    case 2:
        p.polygon(f.pts({{0.06f, 0.46f}, {0.94f, 0.10f}, {0.58f, 0.90f}, {0.46f, 0.54f}}), false, c);
        line(p, f, 0.46f, 0.54f, 0.78f, 0.36f);
        break;
    case 3:
        line(p, f, 0.16f, 0.26f, 0.84f, 0.26f);
        // Left open at the bottom, where the line just drawn at y 0.26 closes it.
        p.polyline(f.pts({{0.38f, 0.26f}, {0.38f, 0.12f}, {0.62f, 0.12f}, {0.62f, 0.26f}}));
        p.polygon(f.pts({{0.22f, 0.32f}, {0.78f, 0.32f}, {0.70f, 0.90f}, {0.30f, 0.90f}}), false, c);
        line(p, f, 0.42f, 0.42f, 0.42f, 0.78f);
        line(p, f, 0.58f, 0.42f, 0.58f, 0.78f);
        break;
    case 4:
        p.polygon(f.pts({{0.28f, 0.72f}, {0.66f, 0.22f}, {0.80f, 0.34f}, {0.42f, 0.84f}}), false, c);
        // Shares the edge from (0.66, 0.22) to (0.80, 0.34) with the polygon before it.
        p.polygon(f.pts({{0.66f, 0.22f}, {0.90f, 0.08f}, {0.80f, 0.34f}}), false, c);
        line(p, f, 0.36f, 0.64f, 0.52f, 0.46f);
        break;
    case 5:
        figure(p, f, 0.02f, 0.08f);
        // The second figure sits 0.40 to the right and 0.08 lower, at the same size.
        figure(p, f, 0.42f, 0.16f);
        break;
    case 6: {
        auto rect = [&](float l, float t, float r, float b) {
            p.polygon(f.pts({{l, t}, {r, t}, {r, b}, {l, b}}), false, c);
        };
        // The three outlines overlap, the first two between 0.26 and 0.30 and the last two between
        // 0.54 and 0.64; unfilled, they let each other's edges show.
        rect(0.30f, 0.06f, 0.70f, 0.30f);
        rect(0.10f, 0.26f, 0.90f, 0.64f);
        rect(0.30f, 0.54f, 0.70f, 0.94f);
        IconPoint lamp = f.at(0.70f, 0.36f);
        p.ellipse(lamp.x, lamp.y, 0.12f * f.w, 0.12f * f.h);
        break;
    }
    case 7:
        p.polyline(f.pts({{0.14f, 0.30f}, {0.06f, 0.12f}, {0.70f, 0.12f}, {0.92f, 0.30f}}));
        p.polyline(f.pts({{0.28f, 0.12f}, {0.28f, 0.02f}, {0.48f, 0.02f}, {0.48f, 0.12f}}));
        p.polygon(f.pts({{0.20f, 0.36f}, {0.80f, 0.36f}, {0.70f, 0.94f}, {0.30f, 0.94f}}), false, c);
        break;
    case 8:
        p.polygon(f.pts({{0.16f, 0.08f}, {0.58f, 0.08f}, {0.84f, 0.32f}, {0.84f, 0.92f}, {0.16f, 0.92f}}), false, c);
        // Joins the two ends of the outline's cut corner, (0.58, 0.08) and (0.84, 0.32), through
        // the inner point.
        p.polyline(f.pts({{0.58f, 0.08f}, {0.58f, 0.32f}, {0.84f, 0.32f}}));
        line(p, f, 0.38f, 0.48f, 0.38f, 0.76f);
        line(p, f, 0.56f, 0.48f, 0.56f, 0.76f);
        break;
    case 12:
        line(p, f, 0.20f, 0.06f, 0.20f, 0.96f);
        // The left edge lies on the upright, which runs on below it to 0.96.
        p.polygon(f.pts({{0.20f, 0.08f}, {0.90f, 0.08f}, {0.70f, 0.36f}, {0.90f, 0.64f}, {0.20f, 0.64f}}), filled, c);
        break;
    case 13:
        envelope(p, f, c);
        break;
    case 14:
        envelope(p, f, c);
        // Drawn after the envelope so that it covers the point where the slanted lines meet. Its
        // gold is fixed and does not follow the icon colour.
        disc(p, f, 0.50f, 0.52f, 0.3f, kSkritGold);
        break;
    case 16:
        p.bezier(f.at(0.22f, 0.92f), f.at(0.36f, 0.64f), f.at(0.50f, 0.40f), f.at(0.64f, 0.14f));
        line(p, f, 0.22f, 0.92f, 0.08f, 0.99f);
        line(p, f, 0.22f, 0.92f, 0.38f, 0.99f);
        p.curve(f.pts({{0.48f, 0.48f}, {0.86f, 0.04f}, {0.98f, 0.30f}, {0.62f, 0.20f}}), 0.55f);
        // The spline is open; this line joins its first and last points.
        line(p, f, 0.48f, 0.48f, 0.62f, 0.20f);
        break;
    case 17: {
        IconPoint tl = f.at(0.06f, 0.06f);
        // The width is used for both axes to get a circle. In a square box its centre is 0.34 and
        // its radius 0.28, so the diagonal meets the rim at 0.34 + 0.28 x 0.707, about 0.54, where
        // the next line starts.
        p.ellipse(tl.x, tl.y, 0.56f * f.w, 0.56f * f.w);
        line(p, f, 0.54f, 0.54f, 0.94f, 0.94f);
        break;
    }
    case 18:
        for (float y : {0.22f, 0.50f, 0.78f}) line(p, f, 0.08f, y, 0.92f, y);
        // Each disc is centred on one of the three lines, at the same y.
        disc(p, f, 0.30f, 0.22f, 0.22f, c);
        disc(p, f, 0.68f, 0.50f, 0.22f, c);
        disc(p, f, 0.42f, 0.78f, 0.22f, c);
        break;
    case 19:
        p.polygon(f.pts({{0.50f, 0.04f}, {0.62f, 0.36f}, {0.96f, 0.38f}, {0.70f, 0.60f}, {0.80f, 0.94f},
                         {0.50f, 0.76f}, {0.20f, 0.94f}, {0.30f, 0.60f}, {0.04f, 0.38f}, {0.38f, 0.36f}}),
                  filled, c);
        break;
    case 20: {
        IconPoint tl = f.at(0.08f, 0.04f);
        p.ellipse(tl.x, tl.y, 0.84f * f.w, 0.84f * f.w);
        line(p, f, 0.50f, 0.24f, 0.50f, 0.58f);
        float d = 0.12f * f.w;
        IconPoint top = f.at(0.50f, 0.70f);
        // Only x is moved back by half the diameter: the point is the dot's top edge, not its
        // centre.
        p.fill_ellipse(top.x - d / 2, top.y, d, d, c);
        break;
    }
    case 21:
        cage_left(p, f);
        line(p, f, 0.84f, 0.08f, 0.84f, 0.92f);
        // Continues the shared bars from 0.58 to the right-hand upright.
        line(p, f, 0.58f, 0.08f, 0.84f, 0.08f);
        line(p, f, 0.58f, 0.92f, 0.84f, 0.92f);
        line(p, f, 0.68f, 0.08f, 0.68f, 0.92f);
        break;
    case 22:
        cage_left(p, f);
        // Here the bars slant inwards from 0.58 and no line closes the right side.
        line(p, f, 0.58f, 0.08f, 0.96f, 0.28f);
        line(p, f, 0.58f, 0.92f, 0.96f, 0.72f);
        line(p, f, 0.74f, 0.16f, 0.84f, 0.66f);
        line(p, f, 0.88f, 0.22f, 0.96f, 0.62f);
        break;
    case 23: {
        IconPoint tl = f.at(0.22f, 0.16f);
        // 200 + 250 is 450 degrees, so the arc goes over the top, down the right side and ends at
        // the bottom (90).
        p.arc(tl.x, tl.y, 0.62f * f.w, 0.46f * f.h, 200, 250);
        line(p, f, 0.18f, 0.58f, 0.40f, 0.40f);
        line(p, f, 0.18f, 0.58f, 0.44f, 0.70f);
        break;
    }
    case 24:
        line(p, f, 0.92f, 0.56f, 0.22f, 0.56f);
        line(p, f, 0.22f, 0.56f, 0.46f, 0.30f);
        line(p, f, 0.22f, 0.56f, 0.46f, 0.82f);
        break;
    case 25: {
        IconPoint tl = f.at(0.14f, 0.22f);
        // The lighter body goes first, then the strip in the full colour over its top, then the
        // outline, which either fill would otherwise partly cover.
        p.fill_rect(tl.x, tl.y, 0.72f * f.w, 0.72f * f.h, colour_mix(c, kColourWhite, 150));
        p.fill_rect(tl.x, tl.y, 0.72f * f.w, 0.20f * f.h, c);
        p.polygon(f.pts({{0.14f, 0.22f}, {0.86f, 0.22f}, {0.86f, 0.94f}, {0.14f, 0.94f}}), false, c);
        // The lower edge of the strip: 0.22 + 0.20.
        line(p, f, 0.14f, 0.42f, 0.86f, 0.42f);
        line(p, f, 0.32f, 0.08f, 0.32f, 0.34f);
        line(p, f, 0.68f, 0.08f, 0.68f, 0.34f);
        line(p, f, 0.30f, 0.60f, 0.46f, 0.60f);
        line(p, f, 0.30f, 0.76f, 0.62f, 0.76f);
        break;
    }
    case 26:
        p.polygon(f.pts({{0.10f, 0.40f}, {0.90f, 0.40f}, {0.76f, 0.94f}, {0.24f, 0.94f}}), false, c);
        line(p, f, 0.50f, 0.06f, 0.50f, 0.58f);
        line(p, f, 0.32f, 0.40f, 0.50f, 0.60f);
        line(p, f, 0.68f, 0.40f, 0.50f, 0.60f);
        break;
    }
    return true;
}
