// Small text helpers of the letter page, shared with printing and the letter view: HTML detection,
// HTML escaping, theme colours as CSS and the bold mailbox label of sender lines. Pure functions over
// UTF-8 byte strings; any thread, no lock, nothing fails.
#pragma once

#include "core/text_helpers.h"  // ascii_lower, used with these all over the view

#include <cstdint>
#include <string>
#include <string_view>

// True when the first 500 bytes, lower-cased, hold "<html", "<!doctype", "<div", "<table", "<img"
// or "<style".
bool looks_like_html(std::string_view text);

// True for text that does not look like HTML; for text that does, true when it holds "</html>"
// (any case): a stored HTML body came down whole.
bool html_is_complete(std::string_view text);

// A letter body that is shown as its own document: it looks like HTML and holds "</html>" or
// "</body>" (any case). Anything else, an HTML fragment included, is shown as text.
bool is_full_document(std::string_view text);

// '"' "&" "<" ">" as entities; every other byte, the apostrophe included, copied.
std::string escape_html(std::string_view text);

// A COLORREF (0x00BBGGRR) as "#rrggbb" in lower-case hex.
std::string colour_to_css(uint32_t colour);

// On an escaped text, line by line (LF ends a line; a CR before it is not part of the line): a line
// longer than 11 bytes that begins "From ", ends " Email" and holds an at-sign gets its trailing
// " Email" as " <b>Email</b>".
std::string bold_email_labels(std::string_view escaped);

