// What the Print command prints: the print page of a letter for the print view (white paper, no
// header, no notices, no theme) and the letter's body as it goes to the plain-text printer. Pure
// functions over UTF-8; any thread, no state.
#pragma once

#include "core/letter.h"

#include <string>

// The body as stored, quoted-printable decoded when it looks so, cleaned for a Skrit letter.
std::string printable_body(const Letter& letter);

// The print page: empty when the body holds only blanks and line breaks; a full document as its own
// page, cleaned (clean_letter_html) after its meta refresh and CSP tags are removed; anything else
// wrapped into a white page (an HTML fragment cleaned, text and markup the cleaner refuses in a pre
// element, escaped, with bold mailbox labels and calendar anchors).
std::string build_print_page(const Letter& letter);
