// The write window's geometry and its small text tests: the bottom block under the letter edit, the
// minimum client size, every control's rectangle for a client size, the token count tests and the
// chips of the file strip (with a "+N" chip for the files that do not fit). Pure functions over
// 96-DPI numbers and a scale function; any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A 96-DPI length scaled to the DPI in force (dpi_scale in the program, identity in tests).
using Scale = std::function<int(int)>;

struct WriteRect {
    int id = 0;
    int x = 0, y = 0, w = 0, h = 0;
};

// Height of the block below the letter edit: 326 px (Skrit layout) or 412 px (e-mail) at 96 DPI,
// each term scaled on its own.
int write_bottom_block(bool skrit_layout, const Scale& s);
// Minimum client area: 440 wide, 432 plus the bottom block high (terms scaled on their own).
int write_min_client_w(const Scale& s);
int write_min_client_h(bool skrit_layout, const Scale& s);
// Client height of a window opened at the default size: 842 (Skrit) or 886 (e-mail), scaled.
int write_default_client_h(bool skrit_layout, const Scale& s);

// Rectangles of every control for a client area; empty when the area is below 40 x 40 px.
std::vector<WriteRect> write_layout(int client_w, int client_h, bool skrit_layout, const Scale& s);

// Non-empty ASCII digits whose value, leading zeros removed, is neither 0 nor 1.
bool is_multi_amount(const std::string& text);
// Non-empty ASCII digits, not zero.
bool is_count_text(const std::string& text);

// One chip of the file strip, relative to the strip's top-left corner.
struct ChipBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};
struct ChipLayout {
    std::vector<ChipBox> files;  // one per file; empty for a file that only the "+N" chip holds
    ChipBox more;                // the "+N" chip; empty when every file has its own chip
    std::vector<size_t> hidden;  // the files behind the "+N" chip, in list order
};
// Lays out chips of the measured label widths (pixels) in a strip of w x h, rows of 26 px with 4 px
// between, 8 px between chips, chip width label + 16 (at most 180). Files that do not fit are held
// by a last "+N" chip of width `more_w(N)` instead of being dropped.
ChipLayout layout_file_chips(const std::vector<int>& label_widths, int w, int h, const std::function<int(size_t)>& more_w,
                             const Scale& s);
// The "+N" chip's label.
std::string more_chip_label(size_t hidden);
