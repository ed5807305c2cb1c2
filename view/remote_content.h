// Text-level defences of a letter document and the pieces that let the user lift the picture block
// for one letter: meta refresh and CSP tag removal, the remote-content test, the letter key, the
// page's two private addresses and the calendar anchors. Pure text work on UTF-8 strings; every tag
// or word search is ASCII case-insensitive. UI thread (the two addresses make their token on first
// use and are fixed for the run).
#pragma once

#include "core/letter.h"

#include <string>
#include <string_view>

// Removes every block from `opening` to the end of the first `closing` at or after it (to the end of
// the text when there is none), searching again from the same place.
void remove_tag_blocks(std::string& text, std::string_view opening, std::string_view closing);

// True when, on a lower-cased document, "src", "srcset", "background", "poster", "url(" or "@import"
// is followed (after blanks, quotes and '=') by "http:", "https:" or "//", or a link tag holds "http"
// or "//".
bool has_remote_content(std::string_view lower_document);
// The test made after each such word: the value at `pos` names a remote address.
bool remote_value_follows(std::string_view lower_document, size_t pos);

// owner|folder|uid|message_id, followed by |date|subject when uid and message_id are both empty.
std::string letter_key(const Letter& letter);

// "https://" + view_host_name + "/pictures/" or "/calendar/" + a 32-hex token of this run.
std::string pictures_address();
std::string calendar_address();

// Puts " <a href=\"" + calendar_address() + "\">add to calendar</a>" after every calendar notice
// sentence in the text that is not already followed by it; a sentence inside a tag (an attribute
// value) or a style element is left alone. For escaped text or the cleaner's markup.
std::string add_calendar_anchors(std::string_view text);
