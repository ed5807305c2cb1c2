// Windows halves of the composition helpers: the system's preferred random generator and crypt32's
// Base64, as the stored formats of the rest of the program use.
#include "mail/compose.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
#include <openssl/rand.h>

namespace {

bool system_random(unsigned char* out, size_t n) {
    return BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

bool openssl_random(unsigned char* out, size_t n) {
    return RAND_bytes(out, static_cast<int>(n)) == 1;
}

}  // namespace

std::string random_hex16() {
    return random_hex16_from(system_random, openssl_random);
}

std::string base64_lines(const std::string& bytes) {
    if (bytes.empty()) return "\r\n";
    const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
    DWORD n = 0;
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64, nullptr, &n) || n == 0)
        return {};
    std::string out(n, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64, out.data(), &n)) return {};
    out.resize(n);
    while (!out.empty() && out.back() == '\0') out.pop_back();
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}
