/*
 * Turns one letter's UID into display text over IMAP. The folder is selected first, then the body
 * structure is read and parsed into text parts, and the chosen parts are requested together in a
 * single FETCH. The reply is split into items, matched to the parts by section name and decoded to
 * UTF-8. Where that yields no matching item, a slower loop asks for likely sections one by one.
 * Errors travel as sentences in the returned string, where empty means success, and the text
 * itself goes out through a reference.
 */
#include "mail/body_fetch.h"

#include "core/charset.h"
#include "core/text_helpers.h"
#include "mail/display_body.h"
#include "mail/header_decode.h"

#include <algorithm>

namespace {

// Compared with the size the structure reports, which counts bytes still in their transfer
// encoding, so a base64 part reaches it with about a quarter less real content.
const long long partial_limit = 1500000;


}  // namespace

std::string body_fetch_item(const TextPart& part) {
    std::string item = "BODY.PEEK[" + part.section + "]";
    // A part of exactly 1,500,000 bytes is still requested whole; one of 1,500,001 gets the range.
    if (part.size > partial_limit) item += "<0." + std::to_string(partial_limit) + ">";
    return item;
}

std::vector<BodyItem> parse_body_items(const std::string& reply) {
    std::vector<BodyItem> items;
    // The copy is for finding and naming sections in any letter case; content is read from the
    // reply itself, so its case survives.
    std::string lower = lower_copy(reply);
    size_t pos = 0;
    while (true) {
        size_t open = lower.find("body[", pos);
        if (open == std::string::npos) break;
        size_t close = lower.find(']', open + 5);
        if (close == std::string::npos) break;
        BodyItem item;
        item.section = lower.substr(open + 5, close - open - 5);
        size_t at = close + 1;
        // The answer to a partial request carries its origin, as in "BODY[1]<0>", between the
        // bracket and the string, and it must be stepped over before reading.
        if (at < reply.size() && reply[at] == '<') {
            size_t end = reply.find('>', at);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (!read_imap_string(reply, at, item.content)) break;
        items.push_back(std::move(item));
        // Continuing behind the content keeps a "body[" within the letter's own text from being
        // taken for another item.
        pos = at;
    }
    return items;
}

std::string fetch_item_body(const std::string& reply) {
    if (reply.size() < 5) return {};
    std::string lower = lower_copy(reply);
    size_t open = lower.find("body[");
    if (open == std::string::npos) return {};
    size_t close = lower.find(']', open + 5);
    if (close == std::string::npos) return {};
    size_t at = close + 1;
    std::string content;
    if (!read_imap_string(reply, at, content)) return {};
    return content;
}

std::string sniff_html_charset(const std::string& html) {
    std::string head = lower_copy(html.substr(0, 4000));
    if (head.size() < 8) return {};
    size_t at = head.find("charset=");
    if (at == std::string::npos) return {};
    at += 8;
    while (at < head.size() && (head[at] == '"' || head[at] == '\'' || head[at] == ' ')) ++at;
    size_t end = at;
    while (end < head.size()) {
        char c = head[end];
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) break;
        ++end;
    }
    return head.substr(at, end - at);
}

std::string decode_text_part(const std::string& content, const TextPart& part) {
    std::string bytes;
    if (part.encoding == "base64") {
        std::string kept;
        // Line breaks and other characters outside the base64 alphabet are dropped before
        // decoding.
        for (char c : content) {
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                      c == '/' || c == '=';
            if (ok) kept += c;
        }
        bytes = base64_decode(kept);
    } else if (part.encoding == "quoted-printable") {
        bytes = decode_quoted_printable(content);
    } else {
        bytes = content;
    }
    std::string charset = part.charset;
    // A charset the part declares and the program knows always wins; the page's own claim is
    // consulted only when the bytes also fail as UTF-8.
    if (part.html && charset_code_page(charset) == 0 && !bytes.empty() && !is_valid_utf8(bytes))
        charset = sniff_html_charset(bytes);
    return to_utf8_from_charset(charset, bytes);
}

bool text_looks_complete(const std::string& text) {
    if (text.size() < 8) return false;
    std::string head = lower_copy(text.substr(0, 8000));
    if (head.find("<html") == std::string::npos && head.find("<!doctype") == std::string::npos) return true;
    // The whole text is searched here, since the closing tag of a long page lies beyond the
    // lowered head.
    for (const char* end : {"</html>", "</HTML>", "</body>", "</BODY>"})
        if (text.find(end) != std::string::npos) return true;
    return false;
}

// The UID is pasted straight into command text, so digits alone keep spaces and line breaks from
// altering the command.
bool is_uid_text(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// On failure `body` keeps what the caller had in it; it is assigned only once some text was found.
std::string fetch_text_by_sections(ImapSession& session, const std::string& uid, std::string& body) {
    if (!is_uid_text(uid)) return "That letter has no id.";
    static const char* sections[] = {"TEXT", "1", "2", "1.1", "1.2", "1.1.1", "1.1.2", "2.1", "2.2", ""};
    std::string best;
    for (const char* section : sections) {
        std::string reply;
        std::string err = imap_command(session, "UID FETCH " + uid + " (BODY.PEEK[" + section + "])", reply);
        // a stalled or lost connection ends the letter at once, not after every section's time-out
        if (imap_outcome_ends_session(session.last_outcome)) return err;
        // A refused section may simply not exist in this letter, so the next one is tried.
        if (!err.empty()) continue;
        std::string content = fetch_item_body(reply);
        if (content.empty()) continue;
        std::string candidate = extract_display_body(content);
        // the whole message is only the last resort: its headers make it longer than any short body
        bool whole = section[0] == '\0';
        // With 300 bytes from TEXT and 500 from section 1, the latter replaces the former; on a
        // tie the earlier one stays.
        if (whole ? best.empty() : candidate.size() > best.size()) best = candidate;
        if (text_looks_complete(best)) break;
    }
    if (best.empty()) return "The letter had no text.";
    body = best;
    return {};
}

std::string fetch_letter_body(const MailSettings& settings, const std::string& folder, const std::string& uid,
                              std::string& body, ImapOutcome* outcome, uint64_t uid_validity,
                              std::string* text_part) {
    if (outcome) *outcome = ImapOutcome::ok;
    body.clear();
    if (!is_uid_text(uid)) return "That letter has no id.";
    ImapSession session;
    // Declared after the session, so it is destroyed first, while the session still exists.
    SessionOutcome report(session, outcome);
    std::string err = imap_open(settings, session);
    if (err.size()) return err;
    err = fetch_letter_body_in_session(session, folder, uid, body, uid_validity, text_part);
    close_imap_session(session);
    return err;
}

std::string fetch_letter_body_in_session(ImapSession& session, const std::string& folder, const std::string& uid,
                                         std::string& body, uint64_t uid_validity, std::string* text_part) {
    body.clear();
    if (text_part) text_part->clear();
    if (!is_uid_text(uid)) return "That letter has no id.";
    std::string reply;
    std::string err = select_folder(session, folder, uid_validity, reply);
    if (err.size()) return err;

    std::vector<TextPart> parts;
    err = imap_command(session, "UID FETCH " + uid + " (BODYSTRUCTURE)", reply);
    if (err.size()) return err;
    bool has_files = false;
    if (reply.size() > 12) {
        size_t word = reply.find("BODYSTRUCTURE");
        size_t open = word == std::string::npos ? std::string::npos : reply.find('(', word);
        if (open != std::string::npos) {
            // Both collectors advance the position they are given, so the second needs its own
            // copy of the start.
            size_t at = open;
            collect_text_parts(reply, open, "", parts);
            std::vector<Attachment> files;
            collect_attachments(reply, at, "", files);
            has_files = !files.empty();
        }
    }
    // A structure that names files but no text part is a letter without text: its sections hold
    // only the files' bytes, which are no text to show.
    if (parts.empty() && has_files) return "The letter had no text.";
    // The result points into `parts`, which must stay unchanged while `html` and `plain` are in
    // use.
    const ShownText shown = choose_shown_text(parts);
    const TextPart* html = shown.html;
    const TextPart* plain = shown.plain;
    bool matched = false;
    if (html || plain) {
        std::string items;
        if (html) items = body_fetch_item(*html);
        // Beside HTML, plain text is only a companion and is skipped above 200,000 bytes; alone it
        // is fetched at any size, subject to the range limit. Sections 1.2 and 1.1 give
        // "BODY.PEEK[1.2] BODY.PEEK[1.1]".
        if (plain && (!html || plain->size <= 200000)) {
            if (!items.empty()) items += ' ';
            items += body_fetch_item(*plain);
        }
        err = imap_command(session, "UID FETCH " + uid + " (" + items + ")", reply);
        // Only a dead session stops here; a plain refusal falls through to the section loop.
        if (imap_outcome_ends_session(session.last_outcome)) return err;
        if (err.empty()) {
            std::string html_text, plain_text;
            bool have_html = false, have_plain = false;
            for (const BodyItem& item : parse_body_items(reply)) {
                // The first item for a section counts, and repeats are ignored.
                if (html && !have_html && item.section == lower_copy(html->section)) {
                    html_text = decode_text_part(item.content, *html);
                    have_html = matched = true;
                } else if (plain && !have_plain && item.section == lower_copy(plain->section)) {
                    plain_text = decode_text_part(item.content, *plain);
                    have_plain = matched = true;
                }
            }
            // HTML of nothing but whitespace counts as absent, so the plain text is shown instead.
            if (html_text.find_first_not_of(" \t\r\n") != std::string::npos) {
                body = wrap_html_document(html_text);
                // When only the plain text has "Paid ", everything from there on is appended:
                // "Hello. Paid 20" adds "Paid 20" on a new line.
                size_t paid = plain_text.find("Paid ");
                if (have_plain && body.find("Paid ") == std::string::npos && paid != std::string::npos)
                    body += "\r\n" + trim_text(plain_text.substr(paid));
                // a reply quotes the sender's own text rather than the text of their HTML
                if (have_plain && text_part) *text_part = cut_utf8(trim_text(plain_text), kMaxKeptTextPart);
            } else {
                body = trim_text(plain_text);
            }
            if (body.size()) return {};
            // The server did deliver a chosen part and it was blank, so trying further sections is
            // pointless.
            if (matched) return "The letter had no text.";
        }
    }
    // Reached when the structure gave no usable text part, the FETCH was refused, or no returned
    // item matched.
    err = fetch_text_by_sections(session, uid, body);
    if (err.empty()) body = ensure_utf8(body);
    return err;
}
