/*
 * Overwrites a string's bytes and then empties it, in that order because clear sets the size to
 * zero.
 */
#include "core/wipe.h"

#include <openssl/crypto.h>

void wipe(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

void wipe(std::wstring& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size() * sizeof(wchar_t));
    secret.clear();
}
