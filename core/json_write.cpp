#include "core/json_write.h"

#include "core/charset.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>

using nlohmann::json;

namespace {

// 1 for the bytes a JSON string must escape: control characters, the quote and the backslash.
const std::array<unsigned char, 256> kEscaped = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 1;
    t['"'] = t['\\'] = 1;
    return t;
}();

// The escaped form of a string, quotes included; false (nothing appended) when it holds invalid
// UTF-8, whose replacement the library's own writer decides (`valid` says it was checked already).
// Written through a small local block, since a letter body has an escape every few dozen bytes and
// each append to `out` costs a check.
bool append_string(std::string& out, const std::string& s, bool valid = false) {
    if (!valid && !is_valid_utf8(s)) return false;
    char block[8192];
    char* w = block;
    char* const stop = block + sizeof block - 8;  // room for the longest escape
    static const char hex[] = "0123456789abcdef";
    *w++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        if (w >= stop) {
            out.append(block, static_cast<size_t>(w - block));
            w = block;
        }
        const auto* lim = p + std::min<size_t>(static_cast<size_t>(end - p), static_cast<size_t>(stop - w));
        while (p < lim && !kEscaped[*p]) *w++ = static_cast<char>(*p++);
        if (p == lim) continue;
        const unsigned char c = *p++;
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

void JsonObjectWriter::finish() {
    if (members_.empty()) {
        out_ += "{}";
        return;
    }
    std::sort(members_.begin(), members_.end(),
              [](const Member& a, const Member& b) { return std::strcmp(a.key, b.key) < 0; });
    out_ += "{\n";
    bool first = true;
    for (const Member& m : members_) {
        if (!first) out_ += ",\n";
        first = false;
        out_.append(indent_ + 2, ' ');
        out_ += '"';
        out_ += m.key;
        out_ += "\": ";
        switch (m.kind) {
        case Kind::text:
            if (!append_string(out_, *m.text, m.number != 0)) append_json_by_library(out_, json(*m.text), indent_ + 2);
            break;
        case Kind::flag: out_ += m.number ? "true" : "false"; break;
        case Kind::signed_number: append_number(out_, m.number); break;
        case Kind::unsigned_number: append_number(out_, m.unsigned_number); break;
        }
    }
    out_ += '\n';
    out_.append(indent_, ' ');
    out_ += '}';
    members_.clear();
}
