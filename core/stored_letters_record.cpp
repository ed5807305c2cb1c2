#include "core/stored_letters_record.h"

#include "core/hex_text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

enum class Kind : unsigned char { text, body, flag, number, index };

struct Field {
    std::string_view key;
    Kind kind;
    std::string Letter::*text = nullptr;
    bool Letter::*flag = nullptr;
    int64_t Letter::*number = nullptr;
};

constexpr Field text(std::string_view key, std::string Letter::*m) { return {key, Kind::text, m}; }
constexpr Field flag(std::string_view key, bool Letter::*m) { return {key, Kind::flag, nullptr, m}; }
constexpr Field number(std::string_view key, int64_t Letter::*m) { return {key, Kind::number, nullptr, nullptr, m}; }

// The keys letter_from_json reads, in the order the writer puts them (ascending), so the next key
// of a written letter is found at the first look.
const Field kFields[] = {
    flag("archived", &Letter::archived),
    number("ask", &Letter::ask),
    text("auth", &Letter::auth),
    text("auto_submitted", &Letter::auto_submitted),
    {"body", Kind::body},
    flag("cal_asked", &Letter::cal_asked),
    text("cal_date", &Letter::cal_date),
    text("cal_sub", &Letter::cal_sub),
    text("date", &Letter::date),
    flag("favourite", &Letter::favourite),
    flag("flagged", &Letter::flagged),
    text("folder", &Letter::folder),
    text("from", &Letter::from),
    flag("held", &Letter::held),
    flag("high_pri", &Letter::high_pri),
    text("home", &Letter::home),
    text("in_reply", &Letter::in_reply),
    text("invoice", &Letter::invoice),
    {"invoice_index", Kind::index},
    text("list_unsub", &Letter::list_unsub),
    text("message_id", &Letter::message_id),
    flag("outgoing", &Letter::outgoing),
    text("owner", &Letter::owner),
    text("paid", &Letter::paid),
    number("pay_real", &Letter::pay_real),
    number("pay_sats", &Letter::pay_sats),
    text("pay_tx", &Letter::pay_tx),
    flag("pinned", &Letter::pinned),
    text("precedence", &Letter::precedence),
    text("references", &Letter::references),
    flag("released", &Letter::released),
    flag("replied", &Letter::replied),
    flag("sent_copy", &Letter::sent_copy),
    text("shelf", &Letter::shelf),
    text("sig", &Letter::sig),
    text("signer", &Letter::signer),
    text("subject", &Letter::subject),
    text("to", &Letter::to),
    flag("trashed", &Letter::trashed),
    text("uid", &Letter::uid),
    flag("unread", &Letter::unread),
};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];

// The field of `key`, looked for from `next` on; null for a key letter_from_json does not read.
const Field* find_field(std::string_view key, size_t& next) {
    for (size_t n = 0; n < kFieldCount; ++n) {
        const size_t i = (next + n) % kFieldCount;
        if (kFields[i].key == key) {
            next = i + 1;
            return &kFields[i];
        }
    }
    return nullptr;
}

// Bytes a string holds as they are: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> plain_bytes() {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return t;
}
constexpr std::array<bool, 256> kPlain = plain_bytes();

// Writes `cp` as UTF-8 at `out`; returns the end.
char* put_utf8(char* out, uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Whether any of the eight bytes of `v` ends a plain run: a quote, a backslash, a control byte or
// one of 0x80 and above.
bool any_special(uint64_t v) {
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const auto zero_byte = [](uint64_t x) { return (x - ones) & ~x & highs; };
    const uint64_t below_space = (v - ones * 0x20) & ~v & highs;
    return (zero_byte(v ^ (ones * '"')) | zero_byte(v ^ (ones * '\\')) | below_space | (v & highs)) != 0;
}

class Reader {
public:
    Reader(std::string_view bytes, std::vector<char>& scratch)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()), scratch_(scratch) {}

    bool object(Letter& out) {
        if (!take('{')) return false;
        space();
        if (take('}')) return at_end();
        size_t next = 0;
        for (;;) {
            std::string_view key;
            if (!take('"') || !plain_key(key)) return false;
            space();
            if (!take(':')) return false;
            space();
            if (!member(find_field(key, next), out)) return false;
            space();
            if (take('}')) return at_end();
            if (!take(',')) return false;
            space();
        }
    }

private:
    bool at_end() {
        space();
        return p_ == end_;
    }
    void space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool take(char c) {
        if (p_ >= end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    bool word(const char* w) {
        const size_t n = std::strlen(w);
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, w, n) != 0) return false;
        p_ += n;
        return true;
    }

    // A key of printable ASCII without escapes, which every key the writer makes is.
    bool plain_key(std::string_view& key) {
        const char* from = p_;
        while (p_ < end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
        if (p_ >= end_ || *p_ != '"') return false;
        key = std::string_view(from, static_cast<size_t>(p_ - from));
        ++p_;
        return true;
    }

    // One member's value into its field; a value of a key not read is checked and dropped.
    bool member(const Field* f, Letter& out) {
        if (p_ >= end_) return false;
        const char c = *p_;
        if (c == '"') {
            ++p_;
            if (!string()) return false;
            if (!f) return true;
            if (f->kind == Kind::text) {
                (out.*(f->text)).assign(scratch_.data(), decoded_);
                return true;
            }
            if (f->kind == Kind::body) {
                out.body = std::string(scratch_.data(), decoded_);
                return true;
            }
            return false;
        }
        if (c == 't' || c == 'f') {
            const bool value = c == 't';
            if (!word(value ? "true" : "false")) return false;
            if (!f) return true;
            if (f->kind != Kind::flag) return false;
            out.*(f->flag) = value;
            return true;
        }
        if (c == 'n') return word("null") && !f;
        bool negative = false;
        uint64_t magnitude = 0;
        if (!integer(negative, magnitude)) return false;
        if (!f) return true;
        if (f->kind == Kind::number) {
            const uint64_t most = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
            if (magnitude > most) return false;
            out.*(f->number) = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
            return true;
        }
        if (f->kind == Kind::index && !negative && magnitude <= std::numeric_limits<uint32_t>::max()) {
            out.invoice_index = static_cast<uint32_t>(magnitude);
            return true;
        }
        return false;
    }

    // A whole number as JSON spells it; a fraction or an exponent is refused by the caller's next
    // look for a comma or a brace. Refused when it does not fit 64 bits.
    bool integer(bool& negative, uint64_t& magnitude) {
        negative = take('-');
        if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
        if (*p_ == '0') {
            ++p_;
            return true;
        }
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            const uint64_t digit = static_cast<uint64_t>(*p_ - '0');
            if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
            magnitude = magnitude * 10 + digit;
            ++p_;
        }
        return true;
    }

    // The string after its opening quote into scratch_, escapes decoded; false for what the JSON
    // parser refuses (a control byte, a bad escape, a lone surrogate, bytes that are not UTF-8).
    // What a string decodes to is never longer than its spelling, so the room is made once.
    bool string() {
        const size_t most = static_cast<size_t>(end_ - p_);
        if (most == 0) return false;
        if (scratch_.size() < most) scratch_.resize(most);
        char* const start = scratch_.data();
        char* out = start;
        for (;;) {
            // Copied as it is looked at, a word at a time: runs between escapes are short, and a
            // library copy per run costs more than the run.
            uint64_t eight;
            while (end_ - p_ >= 8) {
                std::memcpy(&eight, p_, 8);
                if (any_special(eight)) break;
                std::memcpy(out, &eight, 8);
                out += 8;
                p_ += 8;
            }
            while (p_ < end_ && kPlain[static_cast<unsigned char>(*p_)]) *out++ = *p_++;
            if (p_ >= end_) return false;
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                decoded_ = static_cast<size_t>(out - start);
                return true;
            }
            if (c == '\\') {
                if (!escape(out)) return false;
                continue;
            }
            if (c < 0x20) return false;
            const size_t n = utf8_length();
            if (n == 0) return false;
            std::memcpy(out, p_, n);
            out += n;
            p_ += n;
        }
    }

    bool escape(char*& out) {
        ++p_;
        if (p_ >= end_) return false;
        const char c = *p_++;
        switch (c) {
        case '"': *out++ = '"'; return true;
        case '\\': *out++ = '\\'; return true;
        case '/': *out++ = '/'; return true;
        case 'b': *out++ = '\b'; return true;
        case 'f': *out++ = '\f'; return true;
        case 'n': *out++ = '\n'; return true;
        case 'r': *out++ = '\r'; return true;
        case 't': *out++ = '\t'; return true;
        case 'u': break;
        default: return false;
        }
        uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        out = put_utf8(out, cp);
        return true;
    }

    bool hex4(uint32_t& value) {
        if (end_ - p_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit_value(*p_++);
            if (d < 0) return false;
            value = value << 4 | static_cast<uint32_t>(d);
        }
        return true;
    }

    // The length of the UTF-8 sequence at p_ (first byte 0x80 or above), or 0 when it is not one
    // (overlong forms, surrogates and values past U+10FFFF included).
    size_t utf8_length() const {
        const auto at = [this](size_t i) { return static_cast<unsigned char>(p_[i]); };
        const size_t left = static_cast<size_t>(end_ - p_);
        const unsigned char c = at(0);
        size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) n = 2;
        else if (c == 0xE0) n = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) n = 3;
        else if (c == 0xED) n = 3, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) n = 3;
        else if (c == 0xF0) n = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) n = 4;
        else if (c == 0xF4) n = 4, hi = 0x8F;
        else return 0;
        if (left < n || at(1) < lo || at(1) > hi) return 0;
        for (size_t i = 2; i < n; ++i)
            if (at(i) < 0x80 || at(i) > 0xBF) return 0;
        return n;
    }

    const char* p_;
    const char* end_;
    std::vector<char>& scratch_;
    size_t decoded_ = 0;  // bytes of the last string in scratch_
};

}  // namespace

bool read_letter_record(std::string_view element, Letter& out, std::vector<char>& scratch) {
    return Reader(element, scratch).object(out);
}
