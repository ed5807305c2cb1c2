/*
 * Turns text found in inscriptions into short display strings. token_display_name picks the text
 * and hands it to clean_display_name, which trims first, then drops invalid bytes and cuts last,
 * so the length limit applies to bytes that are really kept. The two read functions for token
 * members only convert a JSON value and leave a string uncleaned.
 */
#include "ordinals/inscription_names.h"

#include "core/text_helpers.h"
#include "wallet/tw_vorn_session.h"

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the bytes there are not one
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t utf8_sequence(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    size_t n = 0;
    // These bounds apply to the second byte alone, where the special cases show: E0 80 80 is
    // refused because 80 is below A0, and the surrogate ED A0 80 because A0 is above 9F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Has to precede the reads below, which would run past the end: E2 with one byte left gives 1
    // < 3, so 0.
    if (text.size() - i < n) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

std::string valid_utf8_only(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8_sequence(text, i);
        if (n == 0) {
            // Drops a single byte and tries again at the next, so a good character after a broken
            // start survives: E2 41 gives "A".
            ++i;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}

}  // namespace

std::string clean_display_name(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\n");
    // A line feed is not stripped at the front, so "\n" passes the first search and ends here.
    if (last == std::string::npos || last < first) return {};
    return cut_utf8(valid_utf8_only(text.substr(first, last - first + 1)), 48);
}

std::string token_display_name(const std::string& text) {
    if (text.empty()) return {};
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_object()) {
        auto name = doc.find("name");
        if (name == doc.end()) return {};
        if (name->is_string()) return clean_display_name(name->get<std::string>());
    }
    // Also reached by an object whose "name" is not a string: {"name":5} has 10 bytes and comes
    // back as it stands.
    if (text.size() <= 48 && text.find('\0') == std::string::npos) return clean_display_name(text);
    return {};
}

std::string read_amt_text(const nlohmann::json& value) {
    if (!value.is_object()) return {};
    auto amt = value.find("amt");
    if (amt == value.end()) return {};
    if (amt->is_string()) return amt->get<std::string>();
    // Parsed non-negative integers are stored unsigned, so values up to 2^64-1 keep their digits;
    // the signed branch serves values built from signed integers. A fraction such as 1.5 gives
    // empty.
    if (amt->is_number_unsigned()) return std::to_string(amt->get<uint64_t>());
    if (amt->is_number_integer() && amt->get<int64_t>() >= 0) return std::to_string(amt->get<int64_t>());
    return {};
}

std::string read_dec_text(const nlohmann::json& value) {
    if (!value.is_object()) return {};
    auto dec = value.find("dec");
    if (dec == value.end()) return {};
    if (dec->is_string()) return dec->get<std::string>();
    if (dec->is_number_unsigned()) return std::to_string(dec->get<uint64_t>());
    if (dec->is_number_integer()) return std::to_string(dec->get<int64_t>());
    return {};
}
