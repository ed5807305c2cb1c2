/*
 * Does pencil-and-paper arithmetic on digit strings, so amounts too large for 64 bits stay exact.
 * Comparison ranks by length first and thus depends on canonical operands; addition normalises its
 * own, subtraction leaves that to the caller. Both results lose their leading zeros at the end.
 */
#include "ordinals/decimal_amounts.h"

#include "core/text_helpers.h"

namespace {

// "007" becomes "7" and "000" becomes "0", while an empty string stays empty.
std::string strip_leading_zeros(std::string text) {
    const size_t first = text.find_first_not_of('0');
    if (first == std::string::npos) return text.empty() ? text : std::string("0");
    text.erase(0, first);
    return text;
}

}  // namespace

std::string normalize_decimal(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::string core = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (!all_digits(core)) return {};
    return strip_leading_zeros(core);
}

int compare_decimal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string add_decimal(const std::string& a, const std::string& b) {
    std::string x = normalize_decimal(a), y = normalize_decimal(b);
    if (x.empty()) x.assign(1, '0');
    if (y.empty()) y.assign(1, '0');
    if (y.size() > x.size()) x.swap(y);
    // One digit more than the longer operand, for the last carry: 99 + 1 fills "100", while 12 + 3
    // gives "015" and is stripped.
    std::string sum(x.size() + 1, '0');
    int carry = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const int dx = x[x.size() - 1 - i] - '0';
        const int dy = i < y.size() ? y[y.size() - 1 - i] - '0' : 0;
        const int digit = dx + dy + carry;
        sum[sum.size() - 1 - i] = static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    sum[0] = static_cast<char>('0' + carry);
    return strip_leading_zeros(sum);
}

std::string subtract_decimal(const std::string& a, const std::string& b) {
    if (a.empty()) return "0";
    // For operands without leading zeros, this comparison ensures that no borrow is left after the
    // top digit.
    if (!all_digits(a) || !all_digits(b) || compare_decimal(a, b) < 0) return {};
    std::string out(a.size(), '0');
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // 100 - 1 runs from the right: -1 becomes 9 with a borrow, 0 - 1 becomes 9 with a borrow,
        // 1 - 1 is 0, so "099" is stripped to "99".
        int digit = (a[a.size() - 1 - i] - '0') - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0) - borrow;
        borrow = digit < 0 ? 1 : 0;
        if (digit < 0) digit += 10;
        out[out.size() - 1 - i] = static_cast<char>('0' + digit);
    }
    return strip_leading_zeros(out);
}
