// A linear pre-check of letter markup, made before the HTML5 parse: the parser's cost grows with the
// depth of the open elements times the number of tags, and with the square of one tag's attributes,
// so a hostile letter could keep it busy for hours. The check walks the tags once with a simplified
// model of the parser's stack of open elements (end tags close only what the parser would close;
// unmatched end tags are ignored) and adds up the stack scans the parser would make. Pure; any
// thread; no lock.
#pragma once

#include <cstddef>
#include <string_view>

struct MarkupShape {
    size_t nesting = 0;     // the most elements open at once
    size_t attributes = 0;  // the most attributes one tag carries
    size_t work = 0;        // stack entries the parser would scan, summed over the tags
};

// Limits a letter's markup must keep to be parsed; the work limit is about a second of parsing.
inline constexpr size_t kMaxLetterNesting = 5000;
inline constexpr size_t kMaxTagAttributes = 1000;
inline constexpr size_t kMaxParseWork = 300'000'000;

// The shape of the markup; the walk stops early, with the figures so far, once a limit is passed.
MarkupShape estimate_markup_shape(std::string_view text);

// True when the shape keeps within the three limits.
bool shape_is_parseable(const MarkupShape& shape);
