/*
 * Compares, trims and shortens byte strings. Case folding touches A to Z alone, so the bytes of
 * multi-byte UTF-8 characters stay whole. The trimmers differ in which bytes they strip, and
 * cap_utf8 has the text made valid before cut_utf8 looks for a character's start in it.
 */
#include "core/text_helpers.h"

#include "core/charset.h"

std::string lower_copy(std::string text) {
    for (char& c : text) c = lower_ascii(c);
    return text;
}

std::string ascii_lower(std::string_view text) { return lower_copy(std::string(text)); }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The prefix is compared as given: a capital in it would never match, as the text's side
        // is already lower case.
        if (c != prefix[i]) return false;
    }
    return true;
}

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

bool same_user(std::string_view a, std::string_view b) { return equals_nocase(a, b); }

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string trim_text(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

namespace {

std::string trim_these(std::string_view text, std::string_view these) {
    const size_t first = text.find_first_not_of(these);
    if (first == std::string_view::npos) return std::string();
    // At least one byte is kept here, so the search from the end cannot fail.
    return std::string(text.substr(first, text.find_last_not_of(these) - first + 1));
}

}  // namespace

std::string trim_blanks(std::string_view text) { return trim_these(text, " \t\r\n"); }

std::string trim_spaces_tabs(std::string_view text) { return trim_these(text, " \t"); }

std::string cap_utf8(std::string_view text) {
    std::string s = ensure_utf8(text);
    return s.size() <= kMaxStoredText ? s : cut_utf8(s, kMaxStoredText);
}

std::string cut_utf8(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    // text[n] is the first byte dropped; while it is a continuation byte, the cut would split a
    // character. With the bytes C3 A9 and a limit of 1, n goes from 1 to 0 and the result is
    // empty.
    size_t n = max_bytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}
