/*
 * Encodes the text byte by byte, so a two-byte UTF-8 character becomes two %XX groups.
 */
#include "core/percent_encode.h"

#include <cstring>

std::string percent_encode(const std::string& text, const char* also_keep) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // strchr also finds the terminator, so without the `c &&` test a zero byte would pass
        // unescaped.
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || (c && std::strchr(also_keep, c));
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
