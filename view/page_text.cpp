/*
 * Each function makes its own pass over the bytes it gets and keeps nothing between calls. Both
 * document tests start from looks_like_html, so text without markup counts as complete yet not as
 * a full document. bold_email_labels has to run after escape_html, since the tag it adds would
 * otherwise be escaped into visible text.
 */
#include "view/page_text.h"

#include <cstdio>

bool looks_like_html(std::string_view text) {
    std::string head = ascii_lower(text.substr(0, 500));
    for (const char* mark : {"<html", "<!doctype", "<div", "<table", "<img", "<style"})
        if (head.find(mark) != std::string::npos) return true;
    return false;
}

bool html_is_complete(std::string_view text) {
    if (!looks_like_html(text)) return true;
    return ascii_lower(text).find("</html>") != std::string::npos;
}

bool is_full_document(std::string_view text) {
    if (!looks_like_html(text)) return false;
    std::string lower = ascii_lower(text);
    return lower.find("</html>") != std::string::npos || lower.find("</body>") != std::string::npos;
}

std::string escape_html(std::string_view text) {
    // Sized exactly: a long letter of markup escapes to twice its size or more, and a doubled
    // buffer would hold twice that again.
    size_t size = text.size();
    // What each entity adds to the byte it replaces, so "a&b" counts 3 + 4 = 7. These numbers must
    // follow the entities below, or the reserve is no longer exact.
    for (char c : text) size += c == '"' ? 5 : c == '&' ? 4 : c == '<' || c == '>' ? 3 : 0;
    std::string out;
    out.reserve(size);
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string colour_to_css(uint32_t colour) {
    // Exactly the hash, six digits and the closing zero. Red is the lowest byte, so 0x00332211
    // gives "#112233".
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<unsigned>(colour & 0xff),
                  static_cast<unsigned>((colour >> 8) & 0xff), static_cast<unsigned>((colour >> 16) & 0xff));
    return buf;
}

namespace {

bool is_labelled_sender_line(std::string_view line) {
    constexpr std::string_view kFrom = "From ", kLabel = " Email";
    // Eleven is "From " (5) plus " Email" (6): a longer line keeps the two from overlapping, and
    // the subtractions below cannot wrap.
    if (line.size() <= 11 || line.substr(0, kFrom.size()) != kFrom) return false;
    if (line.substr(line.size() - kLabel.size()) != kLabel) return false;
    return line.substr(0, line.size() - kLabel.size()).find('@') != std::string_view::npos;
}

}  // namespace

std::string bold_email_labels(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    size_t pos = 0;
    while (pos < escaped.size()) {
        size_t lf = escaped.find('\n', pos);
        size_t end = lf == std::string_view::npos ? escaped.size() : lf;
        // The end > pos test keeps an empty line from looking at the byte before its own start.
        size_t line_end = end > pos && escaped[end - 1] == '\r' ? end - 1 : end;
        std::string_view line = escaped.substr(pos, line_end - pos);
        if (is_labelled_sender_line(line)) {
            out.append(line.substr(0, line.size() - 6));
            out += " <b>Email</b>";
            // Puts back the CR, if there was one, that was left out of the line for matching.
            out.append(escaped.substr(line_end, end - line_end));
        } else {
            out.append(escaped.substr(pos, end - pos));
        }
        if (lf == std::string_view::npos) break;
        out += '\n';
        pos = lf + 1;
    }
    return out;
}
