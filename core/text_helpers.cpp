#include "core/text_helpers.h"

#include "mail/charset.h"
#include "ui/ui_globals.h"

#include <cstdint>

std::string lower_copy(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// MulDiv's rule: 64-bit product, rounded half away from zero, -1 on a zero divisor or overflow.
int mul_div(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    int64_t n = number, d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    int64_t product = n * numerator;
    int64_t r = product >= 0 ? (product + d / 2) / d : (product - d / 2) / d;
    if (r > 2147483647 || r < -2147483647) return -1;
    return static_cast<int>(r);
}

}  // namespace

std::string trim_text(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string cap_utf8(std::string_view text) {
    std::string s = ensure_utf8(text);
    if (s.size() <= kMaxStoredText) return s;
    size_t n = kMaxStoredText;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

int dpi_scale(int px) { return mul_div(px, ui_dpi, 96); }
