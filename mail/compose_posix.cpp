// Native twin of compose_win.cpp for the sanitizer build: OpenSSL's generator and the same Base64
// layout (64 characters and CR LF per line).
#include "mail/compose.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>

namespace {

bool openssl_random(unsigned char* out, size_t n) {
    return RAND_bytes(out, static_cast<int>(n)) == 1;
}

bool urandom(unsigned char* out, size_t n) {
    std::ifstream in("/dev/urandom", std::ios::binary);
    return in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n)).gcount() == static_cast<std::streamsize>(n);
}

}  // namespace

std::string random_hex16() {
    return random_hex16_from(openssl_random, urandom);
}

std::string base64_lines(const std::string& bytes) {
    if (bytes.empty()) return "\r\n";
    std::string out;
    unsigned char line[65];
    for (size_t pos = 0; pos < bytes.size(); pos += 48) {
        size_t n = bytes.size() - pos < 48 ? bytes.size() - pos : 48;
        int len = EVP_EncodeBlock(line, reinterpret_cast<const unsigned char*>(bytes.data() + pos), static_cast<int>(n));
        out.append(reinterpret_cast<char*>(line), static_cast<size_t>(len));
        out += "\r\n";
    }
    return out;
}
