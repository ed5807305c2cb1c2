// The page of one letter: the header block (subject, sender, recipient, kind), the payment, waiting
// and pictures notices, and the letter's text, either escaped in the program's plain-text page or,
// for a full HTML document, cleaned by the sanitiser and shown in a sandboxed frame below the
// program's own region. Reads the letter, current_theme, min_sats, pictures_allowed and the view
// settings; keeps no state. UI thread (show_letter and printing).
#pragma once

#include "core/letter.h"

#include <string>

// The complete page as UTF-8; a null letter gives the empty themed page.
std::string build_letter_page(const Letter* letter);

// The header block: decoded and escaped subject ("(no subject)"), sender and recipient ("Unknown"),
// and the kind label ("Skrit" for the folder "skrit", else "Email"); then the date as stored, cleaned
// and escaped, when the letter has one.
std::string letter_header_block(const Letter& letter);

// The notices above a letter's text, in page order: the payment that came with it (when pay_tx is
// set) and the toll a held letter waits for; empty when neither applies.
std::string letter_notices(const Letter& letter);

// The quiet notice that remote pictures were held back, with the "Show pictures" anchor unless the
// letter is held.
std::string pictures_notice(const Letter& letter);
