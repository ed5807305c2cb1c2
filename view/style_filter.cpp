/*
 * Filters CSS by dropping the parts that contain a forbidden word. Comments are taken out first,
 * certain characters refuse the whole text, and the rest is cut at ";", "{" and "}"; each part is
 * tested in a lower-cased, squeezed form but copied in its own spelling. The order counts: a word
 * that a removed "<!--" had split is whole again by the time it is tested.
 */
#include "view/style_filter.h"

#include "view/page_text.h"

namespace {

// Anything that fetches (url(), image-set(), cross-fade(), @import), runs code (expression(),
// behavior, bindings, script schemes) or reaches outside the letter (element()).
constexpr std::string_view kForbidden[] = {"url(", "image(", "image-set(", "cross-fade(", "element(", "paint(",
                                           "expression(", "@import", "@namespace", "behavior", "binding",
                                           "javascript:", "vbscript:", "livescript:"};

bool is_css_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string without_comments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (size_t pos = 0; pos < css.size();) {
        if (css.compare(pos, 2, "/*") == 0) {
            size_t end = css.find("*/", pos + 2);
            if (end == std::string_view::npos) break;
            pos = end + 2;
            out += ' ';
        } else if (css.compare(pos, 4, "<!--") == 0) {
            pos += 4;
        } else if (css.compare(pos, 3, "-->") == 0) {
            pos += 3;
        } else {
            out += css[pos++];
        }
    }
    return out;
}

// CSS allows blanks (and comments, already blanks here) between a function's name and its "(".
std::string without_blanks_before_parentheses(std::string_view lower_part) {
    std::string out;
    out.reserve(lower_part.size());
    for (size_t i = 0; i < lower_part.size();) {
        size_t next = i;
        while (next < lower_part.size() && is_css_blank(lower_part[next])) ++next;
        if (next == i) {
            out += lower_part[i++];
            continue;
        }
        // Turns "url (x)" into "url(x)" for the test; blanks not followed by "(" stay.
        if (next == lower_part.size() || lower_part[next] != '(') out.append(lower_part, i, next - i);
        i = next;
    }
    return out;
}

// Words match anywhere in the part, so "scroll-behavior" is caught by "behavior" too.
bool is_forbidden(std::string_view lower_part) {
    const std::string squeezed = without_blanks_before_parentheses(lower_part);
    for (std::string_view word : kForbidden)
        if (squeezed.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string filter_style(std::string_view css) {
    std::string text = without_comments(css);
    // A backslash could spell a forbidden word as an escape, and "<" could end a style element.
    // `unsigned char` keeps UTF-8 bytes from counting as below 0x20.
    for (unsigned char c : text)
        if (c == '\\' || c == '<' || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f)
            return "";
    std::string lower = ascii_lower(text);
    // Separators stay, so no two kept parts can join into a forbidden word.
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // Runs one past the last character, so that a final part without a separator is handled too.
    // "color:red;background:url(x);margin:0" gives "color:red;;margin:0".
    for (size_t i = 0; i <= text.size(); ++i) {
        bool at_end = i == text.size();
        if (!at_end && text[i] != ';' && text[i] != '{' && text[i] != '}') continue;
        if (!is_forbidden(std::string_view(lower).substr(start, i - start))) out.append(text, start, i - start);
        if (!at_end) out += text[i];
        start = i + 1;
    }
    bool blank = out.find_first_not_of(" \t\r\n\f;") == std::string::npos;
    return blank ? std::string() : out;
}
