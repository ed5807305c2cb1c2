// DPAPI of the current user for the TW-REST1 envelope.
#include "wallet/wallet_files.h"

#include <windows.h>
#include <wincrypt.h>

#include <openssl/crypto.h>

bool dpapi_protect(const std::string& plain, Bytes& blob) {
    blob.clear();
    // The const_cast only satisfies the API's signature; DPAPI does not modify its input.
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"TW-REST1", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
    blob.assign(out.pbData, out.pbData + out.cbData);
    // DPAPI allocates the output and leaves it to the caller, so it is copied, zeroed and then
    // released with LocalFree, in that order.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return !blob.empty();
}

bool dpapi_unprotect(const Bytes& blob, std::string& plain) {
    wipe_string(plain);
    DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
    // The output is counted bytes without a terminator, so the length must come from cbData.
    plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}
