#include "core/letter.h"

Letter init_letter() { return Letter{}; }

uint64_t letter_uid_number(const std::string& uid) {
    uint64_t n = 0;
    for (char c : uid) {
        if (c < '0' || c > '9') break;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return 0;  // no UID is that large: treat it as unparsable
        n = n * 10 + digit;
    }
    return n;
}
