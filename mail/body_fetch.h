// Fetching the text of one e-mail letter when it is opened: only the text parts its BODYSTRUCTURE
// names (at most 1,500,000 bytes of each, HTML preferred), decoded to UTF-8; a fixed series of body
// sections when the structure gives nothing usable. Never marks the letter seen (BODY.PEEK only).
// Worker threads, each with its own MailSettings copy and IMAP session; no lock.
#pragma once

#include "mail/bodystructure.h"
#include "mail/imap_session.h"
#include "mail/mail_settings.h"

#include <string>
#include <vector>

// One body item of a FETCH reply: the section named between "body[" and "]" (lower case) and the
// raw bytes of its string or literal.
struct BodyItem {
    std::string section;
    std::string content;
};

// True for a UID as commands and file names may carry it: one or more decimal digits, nothing else.
bool is_uid_text(const std::string& text);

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

// Longest text part kept beside an HTML body (see fetch_letter_body).
inline constexpr size_t kMaxKeptTextPart = 16000;

// Fetches the display text of letter `uid` (digits only) in `folder` ("INBOX" when empty): an HTML
// document or trimmed plain text in `body`. When `body` is the HTML of a letter that also has a
// plain text part, `text_part` (when given) gets that part trimmed, its first kMaxKeptTextPart bytes
// at most (never splitting a character); else "".
// Answers "" on success; "That letter has no id." (before any
// connection), the session's sentences (a refused BODYSTRUCTURE among them; a time-out or closed
// connection stops at once), or "The letter had no text." (also for a letter of files only). A
// `uid_validity` other than 0 is the folder's number when the letter was listed: a folder that now
// reports another gives kFolderRenumbered and nothing is fetched.
std::string fetch_letter_body(const MailSettings& settings, const std::string& folder, const std::string& uid,
                              std::string& body, ImapOutcome* outcome = nullptr, uint64_t uid_validity = 0,
                              std::string* text_part = nullptr);

// The same on an open session (it sends the SELECT itself).
std::string fetch_letter_body_in_session(ImapSession& session, const std::string& folder, const std::string& uid,
                                         std::string& body, uint64_t uid_validity = 0,
                                         std::string* text_part = nullptr);

// The fallback on a session whose folder is selected: the sections TEXT, 1, 2, 1.1, 1.2, 1.1.1,
// 1.1.2, 2.1, 2.2 and the whole message in turn, until one gives a complete text; the longest
// decoded text wins, the whole message only when no section gave any. "The letter had no text."
// when none gave any; a time-out or closed connection ends it at once with that sentence.
std::string fetch_text_by_sections(ImapSession& session, const std::string& uid, std::string& body);
