// Native twin of the wide-text converters for the sanitizer build: wide text holds one code point
// per unit there. Invalid input is replaced by U+FFFD as the Win32 converters do.
#include "core/text_helpers.h"

namespace {

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string to_utf8(std::wstring_view wide) {
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char32_t>(wide[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            char32_t lo = static_cast<char32_t>(wide[i + 1]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
        put_utf8(out, c);
    }
    return out;
}

std::wstring from_utf8(std::string_view text) {
    std::wstring out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        // Lead byte: how many continuation bytes, and the allowed range of the first one, so that
        // overlong forms, surrogates and values past U+10FFFF are refused (each maximal bad piece
        // becomes one U+FFFD).
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) { more = 1; c = b & 0x1F; }
        else if (b == 0xE0) { more = 2; lo = 0xA0; c = b & 0x0F; }
        else if (b >= 0xE1 && b <= 0xEC) { more = 2; c = b & 0x0F; }
        else if (b == 0xED) { more = 2; hi = 0x9F; c = b & 0x0F; }
        else if (b >= 0xEE && b <= 0xEF) { more = 2; c = b & 0x0F; }
        else if (b == 0xF0) { more = 3; lo = 0x90; c = b & 0x07; }
        else if (b >= 0xF1 && b <= 0xF3) { more = 3; c = b & 0x07; }
        else if (b == 0xF4) { more = 3; hi = 0x8F; c = b & 0x07; }
        else {
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < more; ++k, ++j) {
            unsigned char x = j < n ? s[j] : 0;
            unsigned char low = k == 0 ? lo : 0x80, high = k == 0 ? hi : 0xBF;
            if (j >= n || x < low || x > high) {
                ok = false;
                break;
            }
            c = (c << 6) | (x & 0x3F);
        }
        out += static_cast<wchar_t>(ok ? c : 0xFFFD);
        i = j;
    }
    return out;
}
