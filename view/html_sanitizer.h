// The allow-list cleaner of letter HTML, for e-mail and Skrit letters alike. The text is parsed as
// HTML5 (gumbo-parser), so entities, tag soup, comments and split or encoded schemes are read the way
// a browser reads them; then only allow-listed elements and attributes are written out again:
// links only to http, https, mailto, cid and in-letter fragments, pictures only from http, https,
// cid and data:image, styles through filter_style. Scripts, frames, objects, inputs, base and meta
// go with their content; form controls, noscript, SVG, MathML and unknown elements give up their
// tags but keep their text.
// Pure; any thread; no lock. Never throws; the parse tree may take a few times the input, never
// more: a letter whose tree would outgrow that, or whose markup is too costly to parse
// (view/markup_shape.h), or a parse that runs out of memory, is refused.
#pragma once

#include <string>
#include <string_view>

enum class SanitizeStatus {
    cleaned,  // `html` holds the cleaned markup
    refused,  // the markup is too deep or too costly to parse (view/markup_shape.h), or its tree
              // outgrew its memory budget; `html` is empty
};

struct SanitizedHtml {
    SanitizeStatus status = SanitizeStatus::cleaned;
    std::string html;
    size_t tree_bytes = 0;  // memory the parse tree took (0 when the pre-check refused the text)
    size_t held_bytes = 0;  // the most the cleaning held at once: the tree at its largest, then
                            // what is left of it beside the page written so far (0 when refused)
};

// With `whole_document` the result is a complete document ("<!DOCTYPE html><html><head><meta
// charset=\"utf-8\">", the kept style sheets, "</head><body...>", the body, "</body></html>");
// without it, the kept style sheets followed by the body's content. Text after the end of the body
// is read into the body, escaped like all text.
// `tree_limit` caps the parse tree's memory; 0 means tree_budget(text.size()) (view/markup_shape.h).
SanitizedHtml clean_letter_html(std::string_view text, bool whole_document, size_t tree_limit = 0);

// clean_letter_html for a full document (is_full_document) or a fragment, whichever the text is;
// a refused text comes back escaped (escape_html), so that the result is always safe markup.
std::string sanitize_html(std::string_view text);
