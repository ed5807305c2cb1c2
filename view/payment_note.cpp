/*
 * Pulls a transaction id and an amount out of the header value and the body, joined into one text.
 * The single fields are read first and the body sentence second, so that the sentence has the last
 * word. Both routes share the digit reader and the hex check, and a value that fails its check is
 * not stored.
 */
#include "view/payment_note.h"

#include "core/hex_text.h"
#include "core/text_helpers.h"

#include <cstdint>

namespace {

// Decimal digits at `pos`, capped so that a long run cannot overflow; `end` gets the first non-digit.
int64_t read_decimal(std::string_view text, size_t pos, size_t& end) {
    int64_t value = 0;
    end = pos;
    while (end < text.size() && is_digit(text[end])) {
        // Once another digit could overflow, the value stays put while `end` still moves on: a run
        // of 25 nines gives its first 18.
        if (value < INT64_MAX / 10 - 10) value = value * 10 + (text[end] - '0');
        ++end;
    }
    return value;
}

}  // namespace

std::optional<std::string> hex_txid_at(std::string_view text, size_t pos) {
    // The order matters, as the unsigned difference would wrap when `pos` lies past the end.
    if (pos > text.size() || text.size() - pos < 64) return std::nullopt;
    std::string id(text.substr(pos, 64));
    for (char& c : id) {
        if (!is_hex_digit(c)) return std::nullopt;
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return id;
}

void parse_payment_note(Letter& letter, std::string_view header_value, std::string_view body) {
    std::string note;
    note.reserve(header_value.size() + 1 + body.size());
    note.append(header_value).append("\n").append(body);
    std::string_view text = note;

    if (size_t at = text.find("txid="); at != std::string_view::npos)
        if (auto id = hex_txid_at(text, at + 5)) letter.pay_tx = *id;

    if (size_t at = text.find("sats="); at != std::string_view::npos) {
        size_t pos = at + 5;
        while (pos < text.size() && text[pos] == ' ') ++pos;
        bool negative = false;
        // The sign is consumed either way: "+5" counts as 5, while "-5" leaves pay_sats alone.
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
        size_t end = 0;
        int64_t sats = read_decimal(text, pos, end);
        if (!negative && sats > 0) letter.pay_sats = sats;
    }

    constexpr std::string_view kPaid = "Paid ", kSats = " sats. ";
    for (size_t at = text.find(kPaid); at != std::string_view::npos; at = text.find(kPaid, at + 1)) {
        size_t digit = at + kPaid.size();
        if (digit >= text.size() || !is_digit(text[digit])) continue;
        size_t end = 0;
        int64_t sats = read_decimal(text, digit, end);
        size_t mark = text.find(kSats, digit);
        // For "Paid 2100 sats. " at 0, `digit` is 5 and `mark` is 9: the gap is 4 and the id is
        // read from 16.
        if (sats <= 0 || mark == std::string_view::npos || mark - digit >= 24) continue;
        auto id = hex_txid_at(text, mark + kSats.size());
        if (!id) continue;
        letter.pay_sats = sats;
        letter.pay_tx = *id;
        return;
    }
}
