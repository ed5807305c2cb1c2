// The text the letter view shows for one raw body section when the structured fetch is not used:
// the section's first non-empty HTML part, else its plain part, else the text itself when it has
// no MIME structure, with each part's transfer encoding undone and its charset converted to
// UTF-8. Plain functions over byte strings; no state, any thread, nothing throws.
#pragma once

#include <string>
#include <string_view>

// True when the first 400 bytes, in any case, hold "<html", "<!doctype", "<div", "<table", "<img"
// or "<style".
bool sniff_html(std::string_view text);

// The trimmed text as a whole HTML document: unchanged when its first 400 bytes already hold
// "<html" or "<!doctype", else inside a fixed UTF-8 head and "</body></html>".
std::string wrap_html_document(std::string_view text);

// The display text of a raw section (only its first 800,000 bytes are read): an HTML document when
// the content is HTML, plain text otherwise, "" for a MIME section without a text part. Parts are
// split at their boundary lines only (declared, or found as "--X" followed by a MIME header). When
// the HTML lacks the sender's "Paid " line that the plain part carries, that line and what follows
// it in the plain part are added after the HTML.
std::string extract_display_body(std::string text);
