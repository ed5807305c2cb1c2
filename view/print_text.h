// Plain-text printing without the view: a letter body turned into text, and that text laid out in
// wrapped lines on pages. Pure functions; the GDI side hands in its measure of a run of text. Any
// thread, no state.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The body as plain text: unchanged unless it looks like HTML; otherwise script and style blocks
// dropped, line-break and block-end tags turned into one LF each, other tags removed and the entities
// &nbsp; &amp; &lt; &gt; &quot; &#39; decoded in one pass ("&amp;lt;" gives "&lt;").
std::string html_to_text(std::string_view text);

// The width of a run of text in device units.
using MeasureText = std::function<int(std::wstring_view run)>;

// The lines of the text at most `usable_width` wide: broken after the last blank that fits, else
// before the first character that does not (a line keeps at least one character); CR LF, LF and CR
// each end one line, and a final line break adds no line.
std::vector<std::wstring> wrap_print_lines(std::wstring_view text, int usable_width, const MeasureText& measure);

// Where a line goes: its page (0 first) and its top.
struct PlacedLine {
    int page = 0;
    int y = 0;
};
// Places the lines from `top` down, one `line_height` each; a line that would pass `bottom` starts
// the next page. Empty lines take their height too.
std::vector<PlacedLine> place_print_lines(size_t line_count, int top, int bottom, int line_height);
