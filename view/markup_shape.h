// A linear pre-check of letter markup, made before the HTML5 parse: the parser's cost grows with the
// depth of the open elements times the number of tags and characters, with the square of one tag's
// attributes, and with the formatting elements it re-opens in every later block, so a hostile
// letter could keep it busy for hours or make gigabytes of tree. The check walks the text once with
// a model of the parser's tokenizer (comments, quoted and unquoted attribute values, raw text) and
// of its tree builder (the stack of open elements, the list of active formatting elements with its
// markers and its limit of three alike, the reopening of formatting elements), and adds up the
// stack scans the parser would make and the elements it would create. Pure; any thread; no lock.
#pragma once

#include <cstddef>
#include <string_view>

struct MarkupShape {
    size_t nesting = 0;     // the most elements open at once
    size_t attributes = 0;  // the most attributes one tag carries
    size_t work = 0;        // the parser's scans of its stack and list, weighted by their cost, summed
    size_t tree = 0;        // bytes the parse tree would take, re-opened elements included
    size_t peak = 0;        // the most the parse would hold at once: the tree, the parser's own state
                            // and its buffers
    size_t input = 0;       // bytes of the text looked at
};

// Limits a letter's markup must keep to be parsed; the work limit is well under a second of parsing.
// The parser's nodes are large (some 140 bytes, an attribute 110 more), so an ordinary letter's
// tree takes 4 to 9 times its size; the budget is ten times the letter, and a fixed allowance on
// top for markup of a few bytes to a node that letters write (unclosed cells and fonts, lists and
// paragraphs left open), whose tree is many times the letter (20,000 cells with unclosed fonts,
// 540 KB, make 14 MB). Past that the letter is shown as text.
inline constexpr size_t kMaxLetterNesting = 5000;
inline constexpr size_t kMaxTagAttributes = 1000;
inline constexpr size_t kMaxParseWork = 100'000'000;
inline constexpr size_t kMaxTreeBytesPerByte = 10;
inline constexpr size_t kTreeAllowance = size_t{12} << 20;

// The most memory the parse tree of a text of `input` bytes may take.
size_t tree_budget(size_t input);

// The shape of the markup; the walk stops early, with the figures so far, once a limit is passed.
MarkupShape estimate_markup_shape(std::string_view text);

// True when the shape keeps within the limits: the peak within tree_budget.
bool shape_is_parseable(const MarkupShape& shape);
