// The text the plain-text box (edit 1009) shows for a letter page when the WebView2 view cannot run:
// quoted-printable undone, character references decoded (numeric ones and the common names; an
// unknown name stays as written), a line break where a block element (p, div, li, tr, h1...) starts
// or ends and at each br, other tags, comments, style, script and title content left out. At most
// 8,000 bytes of text, cut on a character boundary; a cut text ends with kPlainTextCutNote. A pure
// linear pass over UTF-8; any thread, nothing fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kPlainTextLimit = 8000;
inline constexpr const char* kPlainTextCutNote = "\n\n[The letter is longer than this box shows; it is cut here.]";

std::string page_to_plain_text(std::string_view page);

// The text of a letter page for the plain-text box: page_to_plain_text of the page, and, when the
// page frames the letter's own document, the text of that document after it (the framed document
// is an attribute value, which the tag pass alone would drop). Cut as page_to_plain_text.
std::string letter_plain_text(std::string_view page);

// Undoes the four entities the page builder writes (&quot; &amp; &lt; &gt;) in one pass, so
// "&amp;lt;" gives "&lt;".
std::string unescape_attribute(std::string_view text);
