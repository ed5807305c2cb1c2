// Native twin for the sanitizer build, which has no DPAPI: the same Base64 form around a tagged,
// unencrypted blob, so the code that stores and reads secrets runs the same way. It protects nothing
// and exists for tests only; the program is built for Windows.
#include "core/secrets.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const std::string kTag = "qm-native-secret:";

std::string base64_encode(const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(n > 0 ? n : 0);
    return text;
}

}  // namespace

std::string secret_base64_decode(const std::string& text) {
    std::string clean;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
    if (clean.empty() || clean.size() % 4 != 0) return "";
    std::string bytes(clean.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                            reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return "";
    size_t pad = 0;
    while (pad < 2 && clean[clean.size() - 1 - pad] == '=') ++pad;
    bytes.resize(static_cast<size_t>(n) - pad);
    return bytes;
}

std::string protect_secret(const std::string& plain) {
    if (plain.empty()) return "";
    // A fresh nonce per call, like a DPAPI blob, so two protections of one secret differ.
    unsigned char nonce[8];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return "";
    return base64_encode(kTag + std::string(reinterpret_cast<char*>(nonce), sizeof nonce) + plain);
}

std::string unprotect_secret(const std::string& protected_text) {
    if (protected_text.empty()) return "";
    std::string blob = secret_base64_decode(protected_text);
    if (blob.size() < kTag.size() + 8 || blob.compare(0, kTag.size(), kTag) != 0) return "";
    return blob.substr(kTag.size() + 8);
}
