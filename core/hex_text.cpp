/*
 * Turns bytes into hex text, high four bits first, so 0x3A gives "3a"; the vector form defers to
 * the pointer form.
 */
#include "core/hex_text.h"

std::string hex_encode(const uint8_t* data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.resize(len * 2);
    for (size_t i = 0; i < len; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return out;
}

std::string hex_encode(const std::vector<uint8_t>& data) { return hex_encode(data.data(), data.size()); }
