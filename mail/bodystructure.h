// Reading an IMAP BODYSTRUCTURE reply: which parts carry the letter's text (fetched to show it) and
// which are attachments (listed, fetched on demand). Plain functions over the raw reply bytes with
// a position that they advance; nothing throws; a malformed or hostile structure yields fewer
// entries, possibly none. No state, any thread.
#pragma once

#include "core/attachment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One displayable text part (text/plain or text/html without an attachment disposition).
struct TextPart {
    std::string section;
    std::string encoding;  // transfer encoding as the server names it, lower case; empty for NIL
    std::string charset;   // the "charset" parameter as given; empty when absent
    int64_t size = 0;
    bool html = false;
    bool named = false;    // carries a file name (inline): shown only when no unnamed text part is there
    // The nearest multipart/alternative holding the part, by its section ("" for the whole letter);
    // its parts are other forms of one text. Unset outside any.
    std::optional<std::string> alternative = std::nullopt;
};

// The text parts a letter is shown by: the first unnamed part of each kind, passed over for a later
// one while it is empty, the HTML one shown when there is one; when every text part is named, the
// first of them. Both null when `parts` is empty. The pointers are into `parts`.
struct ShownText {
    const TextPart* html = nullptr;
    const TextPart* plain = nullptr;
};
ShownText choose_shown_text(const std::vector<TextPart>& parts);

// Whether a reader has the text of `part` through the shown text: it is the shown part (HTML
// before plain), another form of it in one multipart/alternative, or empty.
bool seen_in_shown_text(const TextPart& part, const ShownText& shown);

// One IMAP string at `pos` (blanks and tabs skipped first): NIL (any case; empty value), a quoted
// string (backslash escapes undone) or a literal {n} CRLF followed by n bytes. False, with `pos`
// unchanged, for anything else or when the text ends too soon.
bool read_imap_string(const std::string& text, size_t& pos, std::string& value);

// One BODYSTRUCTURE field at `pos` (white space skipped first): a parenthesised list returned whole
// with `is_list` set, a string or literal, or an atom (NIL reads as empty). False at the end, at ")"
// or for a list that is not closed.
bool read_structure_token(const std::string& text, size_t& pos, std::string& value, bool& is_list);

// The index of the ")" closing a list whose "(" lies just before `pos`; quoted strings and
// literals inside are stepped over; the text length when there is none.
size_t find_close_paren(const std::string& text, size_t pos);

// The value following the quoted parameter `name` (any case) in a part's text, quoted or literal;
// empty parameters are passed over; empty when there is none.
std::string find_param_value(const std::string& part, const std::string& name);

// Walk one body (a single part or a multipart with its children) at `pos`, the "(" that opens it,
// with the section prefix of its parent ("" at the top), appending what is found; `pos` ends
// behind the body. Nesting deeper than 64 levels is skipped over unread. The attachments are every
// part a reader cannot reach through the shown text (seen_in_shown_text) nor see on its HTML page.
void collect_attachments(const std::string& text, size_t& pos, const std::string& prefix,
                         std::vector<Attachment>& out);
void collect_text_parts(const std::string& text, size_t& pos, const std::string& prefix,
                        std::vector<TextPart>& out);

// The pictures that the attachment walker lists although an HTML page may show them (images outside
// multipart/related without an attachment disposition) that carry a Content-ID: (section, id
// without "<>") in walk order, for the whole body whose "(" is at `pos`.
void collect_page_picture_ids(const std::string& text, size_t pos, std::vector<std::pair<std::string, std::string>>& out);
