// Fetching the text of one e-mail letter when it is opened: only the text parts its BODYSTRUCTURE
// names (at most 1,500,000 bytes of each, HTML preferred), decoded to UTF-8; a fixed series of body
// sections when the structure gives nothing usable. Never marks the letter seen (BODY.PEEK only).
// Worker threads, each with its own MailSettings copy and IMAP session; no lock.
#pragma once

#include "mail/bodystructure.h"
#include "mail/pending_shared.h"

#include <string>
#include <vector>

// One body item of a FETCH reply: the section named between "body[" and "]" (lower case) and the
// raw bytes of its string or literal.
struct BodyItem {
    std::string section;
    std::string content;
};

// "BODY.PEEK[section]", with "<0.1500000>" behind it for a part larger than 1,500,000 bytes.
std::string body_fetch_item(const TextPart& part);

// Every body item of a FETCH reply, in order; the scan stops at the first item it cannot read.
std::vector<BodyItem> parse_body_items(const std::string& reply);

// The content of the first body item of a reply; "" when there is none or it is unreadable.
std::string fetch_item_body(const std::string& reply);

// The part's text in UTF-8: transfer encoding undone, then its charset (for HTML without a known
// charset whose bytes are not UTF-8, the charset its meta tag names).
std::string decode_text_part(const std::string& content, const TextPart& part);

// The charset named by "charset=" in the first 4,000 bytes of an HTML text; "" when none.
std::string sniff_html_charset(const std::string& html);

// False for a text under 8 bytes and for an HTML document that lacks "</html>" and "</body>".
bool text_looks_complete(const std::string& text);
