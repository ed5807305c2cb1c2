// The text the plain-text box (edit 1009) shows for a letter page when the WebView2 view cannot run:
// quoted-printable undone, tags dropped with a line break after each, style and script blocks left
// out, at most 8,000 bytes. A pure byte-wise pass over UTF-8; any thread, nothing fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kPlainTextLimit = 8000;

std::string page_to_plain_text(std::string_view page);

// The text of a letter page for the plain-text box: page_to_plain_text of the page, and, when the
// page frames the letter's own document, the text of that document after it (the framed document
// is an attribute value, which the tag pass alone would drop). At most 8,000 bytes.
std::string letter_plain_text(std::string_view page);

// Undoes the four entities the page builder writes (&quot; &amp; &lt; &gt;) in one pass, so
// "&amp;lt;" gives "&lt;".
std::string unescape_attribute(std::string_view text);
