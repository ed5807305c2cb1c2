/*
 * Turns raw header blocks and encoded MIME bytes into decoded bytes or clean UTF-8 text.
 * header_value finds one field and unfolds it. decode_encoded_words works on a single value: it
 * sends each word's body through decode_q_encoding or base64_decode, converts the bytes from the
 * word's charset and ends with clean_header_value. The Base64 and quoted-printable decoders apply
 * no charset, so their callers must convert the result. Working state is local to each call, and
 * the Base64 table is constant.
 */
#include "mail/header_decode.h"

#include "core/charset.h"
#include "core/hex_text.h"
#include "core/text_helpers.h"

#include <array>
#include <cstring>

namespace {

// Base64 values, base64url's two letters included; 0xFF for every other byte.
constexpr std::array<unsigned char, 256> make_base64_table() {
    std::array<unsigned char, 256> t{};
    for (auto& v : t) v = 0xFF;
    const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(abc[i])] = static_cast<unsigned char>(i);
    t['-'] = 62;
    t['_'] = 63;
    return t;
}
constexpr auto kBase64 = make_base64_table();

bool is_fold_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string base64_decode(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    std::string out;
    // An upper bound, so the writes through `o` need no check: a group of four gives at most three
    // bytes, and the extra three cover a short last group. Six characters reserve 1 * 3 + 3 = 6
    // bytes, of which 4 are kept.
    out.resize(n / 4 * 3 + 3);
    char* o = out.data();
    size_t i = 0;
    // Whole groups of valid characters: the common case, three bytes each.
    while (i + 4 <= n) {
        unsigned a = kBase64[s[i]], b = kBase64[s[i + 1]], c = kBase64[s[i + 2]], d = kBase64[s[i + 3]];
        // Valid values are 0 to 63, so bit 7 is set only if one of the four is the 0xFF marker.
        // The group is then left whole for the loop below.
        if ((a | b | c | d) & 0x80) break;
        unsigned v = a << 18 | b << 12 | c << 6 | d;
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>(v >> 8);
        o[2] = static_cast<char>(v);
        o += 3;
        i += 4;
    }
    // Groups with padding or bad bytes; past the end reads as "=", which is invalid.
    while (i < n) {
        unsigned v[4];
        for (int k = 0; k < 4; ++k) v[k] = i + k < n ? kBase64[s[i + k]] : 0xFF;
        if (v[0] == 0xFF || v[1] == 0xFF) break;
        *o++ = static_cast<char>(v[0] << 2 | v[1] >> 4);
        // "TWE=" has the values 19, 22, 4 and a marker: 19 << 2 | 22 >> 4 is 77 ("M"), (22 & 15)
        // << 4 | 4 >> 2 is 97 ("a"), and no third byte is written.
        if (v[2] != 0xFF) {
            *o++ = static_cast<char>((v[1] & 0x0F) << 4 | v[2] >> 2);
            if (v[3] != 0xFF) *o++ = static_cast<char>((v[2] & 0x03) << 6 | v[3]);
        }
        // A padded group does not end the decoding, so whole padded runs joined end to end are all
        // read.
        i += 4;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string decode_quoted_printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* s = text.data();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const void* eq = std::memchr(s + i, '=', n - i);
        size_t e = eq ? static_cast<size_t>(static_cast<const char*>(eq) - s) : n;
        out.append(s + i, e - i);
        if (e >= n) break;
        if (e + 1 < n && s[e + 1] == '\n') {
            i = e + 2;
        } else if (e + 1 < n && s[e + 1] == '\r') {
            // The byte after CR, normally the LF, is skipped without a look; the clamp keeps `i`
            // within the text when it ends in "=" CR.
            i = e + 3 < n ? e + 3 : n;
        } else if (e + 2 < n && hex_digit_value(s[e + 1]) >= 0 && hex_digit_value(s[e + 2]) >= 0) {
            out += static_cast<char>(hex_digit_value(s[e + 1]) << 4 | hex_digit_value(s[e + 2]));
            i = e + 3;
        } else {
            out += '=';
            // Only the "=" is used up, so what follows is read afresh: "==41" gives "=A".
            i = e + 1;
        }
    }
    return out;
}

bool looks_quoted_printable(std::string_view text) {
    if (text.size() > 2 && (text.find("=3D") != std::string_view::npos || text.find("=3d") != std::string_view::npos))
        return true;
    return text.size() > 1 &&
           (text.find("=\n") != std::string_view::npos || text.find("=\r") != std::string_view::npos);
}

std::string decode_q_encoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 && hex_digit_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit_value(text[i + 1]) << 4 | hex_digit_value(text[i + 2]));
            // Passes the two digits; the loop's own step passes the "=".
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string clean_header_value(std::string_view value) {
    std::string s(value);
    // CR, LF and tab become blanks too, so the result is a single line. Bytes from 128 up are kept
    // for the UTF-8 check.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    if (!is_valid_utf8(s)) s = to_utf8_from_charset("", s);
    return trim_text(s);
}

std::string header_value(std::string_view block, std::string_view name) {
    const std::string want = lower_copy(std::string(name));
    std::string current;
    bool have = false;
    auto matches = [&](const std::string& field, std::string& value) {
        size_t colon = field.find(':');
        if (colon == std::string::npos) return false;
        if (lower_copy(trim_text(std::string_view(field).substr(0, colon))) != want) return false;
        value = trim_text(std::string_view(field).substr(colon + 1));
        return true;
    };
    std::string value;
    size_t pos = 0;
    // `pos` may equal the size: an empty block, or one that ends in LF, gives a last empty line,
    // and the break below then ends the loop.
    while (pos <= block.size()) {
        size_t lf = block.find('\n', pos);
        size_t end = lf == std::string_view::npos ? block.size() : lf;
        std::string_view line = block.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            // A continuation line before any field is collected here but not matched, because
            // `have` is still false; the next field overwrites it.
            current += ' ';
            current += trim_text(line);
        } else {
            // A field is complete only when the next one starts, so it is tested one step late,
            // and the last field after the loop.
            if (have && matches(current, value)) return value;
            current.assign(line);
            have = true;
        }
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    if (have && matches(current, value)) return value;
    return {};
}

std::string decode_encoded_words(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    const size_t n = v.size(), npos = std::string_view::npos;
    // Once a search for "?" or "?=" has failed, every later one fails too: remember that, so a
    // hostile header of many "=?" stays linear.
    bool no_question = false, no_close = false;
    // Raw text between words is repaired on its own, so that one stray Latin-1 byte does not make
    // the whole value, decoded words included, be re-read as Windows-1252.
    size_t raw_from = 0;
    std::string pending, pending_charset;  // decoded bytes of adjacent words of one charset
    auto flush_pending = [&] {
        if (!pending.empty()) out += to_utf8_from_charset(pending_charset, pending);
        pending.clear();
    };
    auto flush_raw = [&](size_t to) {
        // Pending words stand before this raw text and must go out first. With no raw text in
        // between they stay pending, so the next word can join them.
        if (to > raw_from) flush_pending();
        std::string_view raw = v.substr(raw_from, to - raw_from);
        if (is_valid_utf8(raw)) out += raw;
        else out += to_utf8_from_charset("", raw);
    };
    size_t i = 0;
    while (i < n) {
        if (v[i] == '=' && i + 1 < n && v[i + 1] == '?' && !no_question) {
            size_t q1 = v.find('?', i + 2);
            size_t q2 = q1 == npos ? npos : v.find('?', q1 + 1);
            if (q2 == npos) no_question = true;
            size_t end = npos;
            if (q2 != npos && n - (q2 + 1) >= 2 && !no_close) {
                // The search starts after the third "?": in "=?utf-8?Q?=41?=" that "?" and the "="
                // behind it would otherwise pass for the closing mark.
                end = v.find("?=", q2 + 1);
                if (end == npos) no_close = true;
            }
            // Exactly one character may stand between the two "?", the encoding letter; anything
            // else is left as raw text.
            if (end != npos && q2 == q1 + 2) {
                std::string_view charset = v.substr(i + 2, q1 - (i + 2));
                char enc = v[q1 + 1];
                if (enc >= 'A' && enc <= 'Z') enc = static_cast<char>(enc - 'A' + 'a');
                std::string_view body = v.substr(q2 + 1, end - (q2 + 1));
                std::string decoded = enc == 'q' ? decode_q_encoding(body)
                                      : enc == 'b' ? base64_decode(body)
                                                   : std::string(body);
                flush_raw(i);
                // adjacent words of one charset are one text: a character may be split between them
                if (!pending.empty() && lower_copy(std::string(charset)) != pending_charset) flush_pending();
                pending_charset = lower_copy(std::string(charset));
                pending += decoded;
                i = end + 2;
                size_t k = i;
                while (k < n && is_fold_space(v[k])) ++k;
                // White space is skipped only when another "=?" follows. Otherwise `i` stays right
                // behind the word and the blanks go out as raw text.
                if (k + 1 < n && v[k] == '=' && v[k + 1] == '?') i = k;
                else flush_pending();
                raw_from = i;
                continue;
            }
        }
        ++i;
    }
    flush_pending();
    flush_raw(n);
    // Cleaning comes last because decoded words can bring in controls: "=0A" in a Q word would put
    // a line break into the value.
    return clean_header_value(out);
}
