/*
 * Checks the vector icons without a screen by recording what draw_icon asks its painter to do.
 * RecordingPainter turns the calls into text lines, record() runs one icon through it, and the
 * tests compare the lines with literals or with the strokes listed in a data file. Further tests
 * cover scaling to the box, the filled flag, the smallest box and the pen width.
 */
#include "ui/vector_icons.h"

#include "support/test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

// Writes every painter call as one text line, numbers rounded to hundredths.
class RecordingPainter : public IconPainter {
public:
    std::vector<std::string> calls;

    void line(IconPoint a, IconPoint b) override { add("line", {a.x, a.y, b.x, b.y}); }
    void polyline(const std::vector<IconPoint>& pts) override { add("polyline", flat(pts)); }
    // The fill colour is written only when the polygon is filled, so an outline's line does not
    // depend on the value passed for fill.
    void polygon(const std::vector<IconPoint>& pts, bool fill_first, uint32_t fill) override {
        add(fill_first ? "filled_polygon" : "polygon", flat(pts), fill_first ? colour(fill) : "");
    }
    void ellipse(float x, float y, float w, float h) override { add("ellipse", {x, y, w, h}); }
    void fill_ellipse(float x, float y, float w, float h, uint32_t c) override {
        add("fill_ellipse", {x, y, w, h}, colour(c));
    }
    void fill_rect(float x, float y, float w, float h, uint32_t c) override { add("fill_rect", {x, y, w, h}, colour(c)); }
    void arc(float x, float y, float w, float h, float start, float sweep) override {
        add("arc", {x, y, w, h, start, sweep});
    }
    void bezier(IconPoint p0, IconPoint p1, IconPoint p2, IconPoint p3) override {
        add("bezier", {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y});
    }
    void curve(const std::vector<IconPoint>& pts, float tension) override {
        // The tension comes first in the line, before the coordinates.
        std::vector<float> v{tension};
        for (float f : flat(pts)) v.push_back(f);
        add("curve", v);
    }

private:
    static std::vector<float> flat(const std::vector<IconPoint>& pts) {
        std::vector<float> v;
        for (auto p : pts) v.insert(v.end(), {p.x, p.y});
        return v;
    }
    static std::string colour(uint32_t c) {
        // Seven characters, "#" and six hex digits, plus the terminating zero fill the buffer
        // exactly.
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", colour_r(c), colour_g(c), colour_b(c));
        return buf;
    }
    void add(const char* op, const std::vector<float>& nums, const std::string& tail = "") {
        std::string s = op;
        for (float f : nums) {
            char buf[32];
            double r = std::round(static_cast<double>(f) * 100.0) / 100.0;
            // A tiny negative number rounds to -0, which %g would print as "-0". The comparison
            // replaces it with plain 0 so that the texts match.
            std::snprintf(buf, sizeof buf, " %g", r == 0 ? 0.0 : r);
            s += buf;
        }
        if (!tail.empty()) s += " " + tail;
        calls.push_back(s);
    }
};

// The three channels differ, so a swap of red and blue would show in the recorded "#102030".
constexpr uint32_t kInk = colour_rgb(0x10, 0x20, 0x30);

// Returns the recorded calls in drawing order. The result of draw_icon goes to drew when the
// caller passes a pointer.
std::vector<std::string> record(int id, const UiRect& box, uint32_t colour, bool filled, bool* drew = nullptr) {
    RecordingPainter p;
    bool d = draw_icon(p, box, id, colour, filled);
    if (drew) *drew = d;
    return p.calls;
}

// icon id -> expected calls, from tests/data/ui/icon_strokes.txt
std::map<int, std::vector<std::string>> expected_strokes() {
    std::map<int, std::vector<std::string>> out;
    std::istringstream in(read_test_file("ui/icon_strokes.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t sp = line.find(' ');
        // The text up to the first space is the icon id and the rest is one expected call. Lines
        // with the same id are appended, so their order in the file is the expected drawing order.
        out[std::stoi(line.substr(0, sp))].push_back(line.substr(sp + 1));
    }
    return out;
}

}  // namespace

TEST(VectorIcons, EveryIconDrawsItsStrokesInAUnitBox) {
    auto want = expected_strokes();
    // A fixed count keeps a truncated data file from passing, since ids missing from it are
    // expected to draw nothing.
    ASSERT_EQ(want.size(), 22u);
    // The range runs past the 22 known icons, so unknown ids are tested too: they must return
    // false and make no painter call.
    for (int id = 0; id <= 30; ++id) {
        SCOPED_TRACE("icon " + std::to_string(id));
        bool drew = false;
        auto got = record(id, {0, 0, 100, 100}, kInk, false, &drew);
        auto it = want.find(id);
        if (it == want.end()) {
            EXPECT_FALSE(drew);
            EXPECT_TRUE(got.empty());
        } else {
            EXPECT_TRUE(drew);
            EXPECT_EQ(got, it->second);
        }
    }
}

TEST(VectorIcons, CoordinatesFollowTheBoxAndWidthBasedSizes) {
    // A tall box shows which sizes follow the width: the search circle stays round.
    auto calls = record(17, {10, 20, 26, 52}, kInk, false);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ellipse 10.96 21.92 8.96 8.96");
    EXPECT_EQ(calls[1], "line 18.64 37.28 25.04 50.08");
    // The head of a contact figure is 0.3 w by 0.3 h.
    EXPECT_EQ(record(5, {0, 0, 20, 40}, kInk, false)[0], "ellipse 0.4 3.2 6 12");
}

TEST(VectorIcons, FilledFlagMattersForFlagAndStarOnly) {
    auto flag = record(12, {0, 0, 100, 100}, kInk, true);
    ASSERT_EQ(flag.size(), 2u);
    EXPECT_EQ(flag[1], "filled_polygon 20 8 90 8 70 36 90 64 20 64 #102030");
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the line begins with this prefix.
    EXPECT_EQ(record(19, {0, 0, 100, 100}, kInk, true)[0].rfind("filled_polygon ", 0), 0u);
    EXPECT_EQ(record(20, {0, 0, 100, 100}, kInk, true), record(20, {0, 0, 100, 100}, kInk, false));
    EXPECT_EQ(record(13, {0, 0, 100, 100}, kInk, true), record(13, {0, 0, 100, 100}, kInk, false));
}

TEST(VectorIcons, SkritDiscStaysGoldInAnyColour) {
    for (uint32_t c : {kInk, colour_rgb(0xB0, 0xA4, 0xBA), kColourBlack}) {
        auto calls = record(14, {0, 0, 100, 100}, c, false);
        // The disc is the last call, so it is painted over the strokes before it.
        EXPECT_EQ(calls.back(), "fill_ellipse 35 37 30 30 #FFC430");
    }
}

TEST(VectorIcons, TooSmallBoxesDrawNothing) {
    // Starts as true so that the check below proves draw_icon returned false.
    bool drew = true;
    EXPECT_TRUE(record(1, {0, 0, 3, 16}, kInk, false, &drew).empty());
    EXPECT_FALSE(drew);
    EXPECT_TRUE(record(1, {0, 0, 16, 3}, kInk, false).empty());
    // Four pixels on both sides is enough to draw, while three on either side is not.
    EXPECT_FALSE(record(1, {0, 0, 4, 4}, kInk, false).empty());
}

TEST(VectorIcons, PenWidthSwitchesAtEighteenPixels) {
    // The heights 17 and 18 pin down the switch: up to 17 the pen is 1.45 wide, from 18 on it is
    // 1.7 and does not grow further, as 32 shows.
    struct { int h; float w; } cases[] = {{14, 1.45f}, {16, 1.45f}, {17, 1.45f}, {18, 1.7f}, {20, 1.7f}, {32, 1.7f}};
    for (auto c : cases) EXPECT_FLOAT_EQ(icon_pen_width(c.h), c.w) << c.h;
}
