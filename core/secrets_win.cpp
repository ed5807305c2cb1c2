/*
 * Turns a secret into a DPAPI blob and that into Base64, and back through secret_base64_decode.
 * The Windows text conversions run twice, first for the size, then into a string of that size; a
 * failing step gives an empty string.
 */
#include "core/secrets.h"

#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>

std::string protect_secret(const std::string& plain) {
    if (plain.empty()) return "";
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Pennart", nullptr, nullptr, nullptr, 0, &out)) return "";
    std::string text;
    DWORD len = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    // Without a buffer the call reports the size including the terminating NUL; the filling call
    // reports it without, hence the second resize.
    if (CryptBinaryToStringA(out.pbData, out.cbData, flags, nullptr, &len) && len > 0) {
        text.resize(len);
        if (CryptBinaryToStringA(out.pbData, out.cbData, flags, text.data(), &len)) {
            text.resize(len);
            while (!text.empty() && (text.back() == '\0' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
        } else {
            text.clear();
        }
    }
    // DPAPI allocated the blob and the caller must free it with LocalFree, whether or not the
    // Base64 step worked.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return text;
}

std::string secret_base64_decode(const std::string& text) {
    if (text.empty()) return "";
    DWORD len = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &len, nullptr,
                              nullptr) ||
        len == 0)
        return "";
    std::string bytes(len, '\0');
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(bytes.data()), &len, nullptr, nullptr))
        return "";
    bytes.resize(len);
    return bytes;
}

std::string unprotect_secret(const std::string& protected_text) {
    if (protected_text.empty()) return "";
    std::string blob = secret_base64_decode(protected_text);
    if (blob.empty()) return "";
    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return "";
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The secret has been copied out, so DPAPI's buffer is wiped first; LocalFree alone would
    // leave the plain text in freed memory.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}
