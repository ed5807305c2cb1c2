/*
 * Turns letter text of a declared charset into UTF-8. A charset name is first reduced to a Windows
 * code page; the bytes then go to the system converter or, when the system lacks that page, are
 * re-coded where needed and converted through a related page. An empty result for non-empty bytes
 * is the failure signal between these steps, and the top level answers it with the bytes
 * themselves if they are valid UTF-8, else with a Latin-1 reading. For ASCII, UTF-8 and unknown
 * names, bytes that pass the strict UTF-8 test are returned unconverted. Calls share no state.
 */
#include "core/charset.h"

#include "core/text_helpers.h"

#include <cstdint>
#include <cstring>

// Searched from top to bottom for an exact match. The count is fixed at 20: with fewer rows the
// rest would hold a null name, which the comparison in charset_code_page must not meet.
const CharsetRow kCharsetTable[20] = {
    {"koi8-r", 20866},     {"koi8-u", 21866},   {"gb2312", 936},         {"gbk", 936},
    {"x-gbk", 936},        {"gb18030", 54936},  {"hz-gb-2312", 52936},   {"big5", 950},
    {"big5-hkscs", 950},   {"shift_jis", 932},  {"shift-jis", 932},      {"sjis", 932},
    {"ms_kanji", 932},     {"iso-2022-jp", 50220},
    // 51932 is known to Windows only through MLang; MultiByteToWideChar reads EUC-JP as 20932.
    {"euc-jp", 20932},
    {"euc-kr", 949},       {"ks_c_5601-1987", 949}, {"iso-2022-kr", 50225}, {"tis-620", 874},
    {"macintosh", 10000},
};

size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = *p;
    size_t more;
    // lo and hi bound the second byte only. The narrowed ranges shut out overlong forms (E0, F0),
    // surrogates (ED) and values past U+10FFFF (F4): ED A0 80 would be U+D800 and fails because A0
    // is above 9F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) more = 1;
    else if (b == 0xE0) { more = 2; lo = 0xA0; }
    else if (b == 0xED) { more = 2; hi = 0x9F; }
    else if (b >= 0xE1 && b <= 0xEF) more = 2;
    else if (b == 0xF0) { more = 3; lo = 0x90; }
    else if (b == 0xF4) { more = 3; hi = 0x8F; }
    else if (b >= 0xF1 && b <= 0xF3) more = 3;
    else return 0;
    // Checked before any further byte is read, so a sequence cut off by the end gives 0.
    if (static_cast<size_t>(end - p) - 1 < more) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (size_t k = 2; k <= more; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return 1 + more;
}

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        // Runs of ASCII are the common case; test eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t w;
            // memcpy because s + i may not be aligned for a uint64_t; the mask finds a set top bit
            // in any of the eight bytes.
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t len = utf8_sequence_length(s + i, s + n);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            // Two bytes are enough for values up to FF: E9 gives C3 A9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

namespace {

// Decimal digits at `from` (at most nine, so the value cannot overflow); -1 when there are none.
long digits_at(std::string_view s, size_t from) {
    long n = -1;
    for (size_t i = from, k = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++k) {
        // A tenth digit rejects the whole number rather than cutting it short.
        if (k == 9) return -1;
        n = (n < 0 ? 0 : n * 10) + (s[i] - '0');
    }
    return n;
}

bool is_7bit_pair(std::string_view in, size_t i) {
    auto graphic = [](char c) { return c >= 0x21 && c <= 0x7E; };
    return i + 1 < in.size() && graphic(in[i]) && graphic(in[i + 1]);
}

// A 7-bit two-byte character at `i` written with the top bit set (its EUC form); `i` moves to its
// second byte. False, with nothing written, when no such pair stands there.
bool put_8bit_pair(std::string_view in, size_t& i, std::string& out) {
    if (!is_7bit_pair(in, i)) return false;
    out += static_cast<char>(in[i] | 0x80);
    out += static_cast<char>(in[i + 1] | 0x80);
    // The caller's loop adds one more step, past the second byte.
    ++i;
    return true;
}

// The 7-bit ISO-2022 forms re-coded into their EUC twins, for systems whose converter lacks them.
// Two-byte characters (0x21..0x7E pairs while shifted in) get the top bit set; everything else is
// copied. Controls end a shifted run, as a line must end in ASCII anyway.
std::string iso2022_jp_to_euc(std::string_view in) {
    enum { ascii, kanji, kana, kanji_0212 } mode = ascii;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        auto b = static_cast<unsigned char>(in[i]);
        // A recognised escape sequence sets the mode and is dropped; for an unrecognised one the
        // ESC is copied by the control branch below. ESC $ B 24 22 ESC ( B comes out as A4 A2.
        if (b == 0x1B && i + 2 < in.size()) {
            std::string_view seq = in.substr(i + 1, 2);
            if (seq == "(B" || seq == "(J") { mode = ascii; i += 2; continue; }
            if (seq == "$@" || seq == "$B") { mode = kanji; i += 2; continue; }
            if (seq == "(I") { mode = kana; i += 2; continue; }
            if (seq == "$(" && i + 3 < in.size() && in[i + 3] == 'D') { mode = kanji_0212; i += 3; continue; }
        }
        if (b == 0x0E) { mode = kana; continue; }
        if (b == 0x0F) { mode = ascii; continue; }
        if (b < 0x21 || b > 0x7E) {
            if (b == '\r' || b == '\n') mode = ascii;
            out += static_cast<char>(b);
            continue;
        }
        if (mode == kana) {
            // EUC marks a half-width katakana byte with the prefix 8E.
            out += '\x8E';
            out += static_cast<char>(b | 0x80);
        } else if (mode == kanji || mode == kanji_0212) {
            if (is_7bit_pair(in, i) && mode == kanji_0212) out += '\x8F';
            if (!put_8bit_pair(in, i, out)) out += static_cast<char>(b);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

std::string iso2022_kr_to_euc(std::string_view in) {
    bool shifted = false;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        auto b = static_cast<unsigned char>(in[i]);
        // substr cannot throw here: i + 1 is at most in.size(), and a short tail just fails to
        // match.
        if (b == 0x1B && in.substr(i + 1, 3) == "$)C") { i += 3; continue; }
        if (b == 0x0E) { shifted = true; continue; }
        if (b == 0x0F) { shifted = false; continue; }
        if (shifted && put_8bit_pair(in, i, out)) continue;
        if (b == '\r' || b == '\n') shifted = false;
        out += static_cast<char>(b);
    }
    return out;
}

// HZ (RFC 1843): "~{" ... "~}" hold GB2312 pairs in 7 bits, "~~" is a tilde, "~" + LF a soft break.
std::string hz_to_gb(std::string_view in) {
    bool gb = false;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b == '~' && i + 1 < in.size()) {
            // These tests come before the pair test because '~' and '}' are themselves in the
            // graphic range, so "~}" would otherwise be taken as a character. A pair's second byte
            // is stepped over by put_8bit_pair, so a '~' there is not read as an escape.
            char n = in[i + 1];
            if (n == '{') { gb = true; ++i; continue; }
            if (n == '}') { gb = false; ++i; continue; }
            if (n == '~') { out += '~'; ++i; continue; }
            if (n == '\n') { ++i; continue; }
        }
        if (gb && put_8bit_pair(in, i, out)) continue;
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace

unsigned charset_code_page(std::string_view raw) {
    std::string name = lower_copy(trim_text(raw));
    size_t b = 0, e = name.size();
    while (b < e && (name[b] == '"' || name[b] == '\'')) ++b;
    while (e > b && (name[e - 1] == '"' || name[e - 1] == '\'' || name[e - 1] == ';')) --e;
    std::string_view n(name.data() + b, e - b);
    if (n.empty()) return 0;
    if (n == "utf-8" || n == "utf8") return 65001;
    if (n == "utf-7" || n == "utf7" || n == "unicode-1-1-utf-7") return 65000;
    if (n == "us-ascii" || n == "ascii") return 0;
    // Windows-1252 agrees with ISO-8859-1 outside 80..9F, where it has printable characters such
    // as curly quotes in place of controls.
    if (n == "iso-8859-1" || n == "iso8859-1" || n == "latin1" || n == "l1" || n == "cp819" || n == "iso_8859-1")
        return 1252;
    if (n.starts_with("iso-8859-") || n.starts_with("iso_8859-") || n.starts_with("iso8859-")) {
        // The search starts at 4 to pass the dash of "iso-"; "iso-8859-2" then gives 2 and so page
        // 28592.
        size_t dash = n.find('-', 4);
        long v = dash == std::string_view::npos ? -1 : digits_at(n, dash + 1);
        if (v == 9) return 1254;
        if ((v >= 2 && v <= 8) || v == 13 || v == 15) return static_cast<unsigned>(28590 + v);
        return 0;
    }
    if (n.starts_with("windows-") || n.starts_with("cp") || n.starts_with("ibm") || n.starts_with("x-cp")) {
        size_t d = n.find_first_of("0123456789");
        long v = d == std::string_view::npos ? -1 : digits_at(n, d);
        if (v == 437 || v == 850 || v == 852 || v == 866 || v == 874 || v == 932 || v == 936 || v == 949 ||
            v == 950 || (v >= 1250 && v <= 1258))
            return static_cast<unsigned>(v);
        // 31 is not in the list above, so this name needs its own test.
        return n == "windows-31j" ? 932 : 0;
    }
    for (const auto& row : kCharsetTable)
        if (n == row.name) return row.code_page;
    return 0;
}

std::string code_page_to_utf8(unsigned code_page, std::string_view bytes) {
    if (bytes.empty()) return {};
    // The system converter goes first; the switch runs only for pages it lacks.
    if (system_code_page_supported(code_page)) return system_code_page_to_utf8(code_page, bytes);
    switch (code_page) {
    case 54936:  // GBK is GB18030's two-byte core
        return system_code_page_to_utf8(936, bytes);
    case 52936:
        return system_code_page_to_utf8(936, hz_to_gb(bytes));
    case 50220:
    case 50221:
    case 50222:
        return system_code_page_to_utf8(20932, iso2022_jp_to_euc(bytes));
    case 51932:
        return system_code_page_to_utf8(20932, bytes);
    case 50225:
        return system_code_page_to_utf8(949, iso2022_kr_to_euc(bytes));
    default:
        return {};
    }
}

std::string to_utf8_from_charset(std::string_view charset, std::string_view bytes) {
    unsigned cp = charset_code_page(charset);
    // UTF-7 (65000) does take this branch: its bytes are normally plain ASCII and would pass the
    // UTF-8 test below undecoded.
    if (cp != 0 && cp != 65001) {
        std::string r = code_page_to_utf8(cp, bytes);
        if (r.empty() && !bytes.empty()) r = is_valid_utf8(bytes) ? std::string(bytes) : latin1_to_utf8(bytes);
        return r;
    }
    if (bytes.empty() || is_valid_utf8(bytes)) return std::string(bytes);
    std::string r = code_page_to_utf8(1252, bytes);
    return r.empty() ? latin1_to_utf8(bytes) : r;
}

std::string ensure_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    return to_utf8_from_charset("", text);
}
