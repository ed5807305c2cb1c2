#include "core/json_write.h"

#include "core/charset.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using nlohmann::json;

namespace {

// 1 for the bytes a JSON string must escape: control characters, the quote and the backslash.
const std::array<unsigned char, 256> kEscaped = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 1;
    t['"'] = t['\\'] = 1;
    return t;
}();

// How many of the 16 bytes at `p` come before the first one that needs care: a control character,
// the quote, the backslash, or a byte of a multi-byte character (0x80 and above). 16 when none does.
unsigned plain_run16(const unsigned char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes of 0x80 and above are negative as signed bytes, so one signed compare finds them and the
    // control characters together.
    const __m128i care = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(care));
    return mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 16u;
#else
    unsigned n = 0;
    while (n < 16 && !kEscaped[p[n]] && p[n] < 0x80) ++n;
    return n;
#endif
}

// The escaped form of a string, quotes included, in one pass that also checks the UTF-8; false with
// `out` as it was when the text holds invalid UTF-8, whose replacement the library's own writer
// decides. Plain runs are copied sixteen bytes at a time into a local block (the copy may run past
// the run; what follows overwrites it), since a letter body has an escape every few dozen bytes and
// each append to `out` costs a check.
bool append_string(std::string& out, std::string_view s) {
    const size_t start = out.size();
    char block[16384];
    char* w = block;
    char* const stop = block + sizeof block - 32;  // room for one step's longest output
    static const char hex[] = "0123456789abcdef";
    *w++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    while (p < end) {
        if (w >= stop) {
            out.append(block, static_cast<size_t>(w - block));
            w = block;
        }
        if (end - p >= 16) {
            std::memcpy(w, p, 16);
            const unsigned n = plain_run16(p);
            w += n;
            p += n;
            if (n == 16) continue;
        }
        const unsigned char c = *p;
        if (c >= 0x80) {
            const size_t len = utf8_sequence_length(p, end);
            if (len == 0) {
                out.resize(start);
                return false;
            }
            std::memcpy(w, p, len);
            w += len;
            p += len;
            continue;
        }
        ++p;
        if (!kEscaped[c]) {
            *w++ = static_cast<char>(c);
            continue;
        }
        *w++ = '\\';
        switch (c) {
        case '"': *w++ = '"'; break;
        case '\\': *w++ = '\\'; break;
        case '\b': *w++ = 'b'; break;
        case '\f': *w++ = 'f'; break;
        case '\n': *w++ = 'n'; break;
        case '\r': *w++ = 'r'; break;
        case '\t': *w++ = 't'; break;
        default:
            *w++ = 'u';
            *w++ = '0';
            *w++ = '0';
            *w++ = hex[c >> 4];
            *w++ = hex[c & 15];
        }
    }
    *w++ = '"';
    out.append(block, static_cast<size_t>(w - block));
    return true;
}

template <class T>
void append_number(std::string& out, T v) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

}  // namespace

void append_json_by_library(std::string& out, const json& value, unsigned indent) {
    nlohmann::detail::serializer<json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                              json::error_handler_t::replace);
    writer.dump(value, true, false, 2, indent);
}

void JsonObjectWriter::write_member(const Member& m, bool first) {
    out_ += first ? "{\n" : ",\n";
    out_.append(indent_ + 2, ' ');
    out_ += '"';
    out_ += m.key;
    out_ += "\": ";
    switch (m.kind) {
    case Kind::text:
        if (append_string(out_, *m.text)) break;
        if (m.repair && append_string(out_, m.repair(*m.text))) break;
        append_json_by_library(out_, json(*m.text), indent_ + 2);
        break;
    case Kind::flag: out_ += m.number ? "true" : "false"; break;
    case Kind::signed_number: append_number(out_, m.number); break;
    case Kind::unsigned_number: append_number(out_, m.unsigned_number); break;
    }
}

std::vector<unsigned char> JsonObjectWriter::key_order() const {
    std::vector<unsigned char> order(members_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<unsigned char>(i);
    std::sort(order.begin(), order.end(),
              [&](unsigned char a, unsigned char b) { return std::strcmp(members_[a].key, members_[b].key) < 0; });
    return order;
}

void JsonObjectWriter::finish(const std::vector<unsigned char>& order) {
    if (members_.empty()) {
        out_ += "{}";
        return;
    }
    for (size_t i = 0; i < order.size(); ++i) write_member(members_[order[i]], i == 0);
    out_ += '\n';
    out_.append(indent_, ' ');
    out_ += '}';
    members_.clear();
}

void JsonObjectWriter::finish() { finish(key_order()); }
