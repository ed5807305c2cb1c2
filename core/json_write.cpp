#include "core/json_write.h"

#include <charconv>
#include <cstdint>

using nlohmann::json;

namespace {

// Length of the well-formed UTF-8 sequence at `p` (lead byte 0x80 or above), 0 when it is not one.
// The ranges are Unicode's table of well-formed sequences: no overlong forms, no surrogates,
// nothing above U+10FFFF, the same test the library makes.
size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return p + i < end && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// The escaped form of a string, quotes included; false (nothing appended) when it holds invalid
// UTF-8, whose replacement the library's own writer decides.
bool append_string(std::string& out, const std::string& s) {
    const size_t start = out.size();
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    const auto* run = p;
    static const char hex[] = "0123456789abcdef";
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            const size_t n = utf8_sequence(p, end);
            if (n == 0) {
                out.resize(start);
                return false;
            }
            p += n;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        run = ++p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(end - run));
    out += '"';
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

void append_json(std::string& out, const json& value, unsigned indent) {
    switch (value.type()) {
    case json::value_t::null: out += "null"; return;
    case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case json::value_t::number_integer: append_number(out, value.get<json::number_integer_t>()); return;
    case json::value_t::number_unsigned: append_number(out, value.get<json::number_unsigned_t>()); return;
    case json::value_t::string:
        if (!append_string(out, value.get_ref<const std::string&>())) append_json_by_library(out, value, indent);
        return;
    case json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const json& e : value) {
            if (!first) out += ",\n";
            first = false;
            out.append(indent + 2, ' ');
            append_json(out, e, indent + 2);
        }
        out += '\n';
        out.append(indent, ' ');
        out += ']';
        return;
    }
    case json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            out.append(indent + 2, ' ');
            if (!append_string(out, it.key())) append_json_by_library(out, json(it.key()), indent + 2);
            out += ": ";
            append_json(out, it.value(), indent + 2);
        }
        out += '\n';
        out.append(indent, ' ');
        out += '}';
        return;
    }
    default:  // floating-point numbers and the rest: the library's own form
        append_json_by_library(out, value, indent);
    }
}
