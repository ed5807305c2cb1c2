/*
 * Collects the root certificates of the Windows system store into one PEM text. A certificate is
 * kept when it is X.509 encoded, within its validity dates and not ruled out by its listed uses. A
 * store that cannot be opened gives an empty text.
 */
#include "wallet/tls_trust.h"

#include <windows.h>
#include <wincrypt.h>

namespace {

bool valid_now(const CERT_INFO* info) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return CompareFileTime(&info->NotBefore, &now) <= 0 && CompareFileTime(&now, &info->NotAfter) <= 0;
}

// A certificate that lists its uses must list server authentication.
bool may_sign_servers(PCCERT_CONTEXT cert) {
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(cert, 0, nullptr, &size) || size == 0) return true;
    // The identifier strings that `usage` points to live in this buffer too, so it must outlast
    // the loop below.
    std::string buffer(size, '\0');
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (!CertGetEnhancedKeyUsage(cert, 0, usage, &size)) return true;
    if (usage->cUsageIdentifier == 0) return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);  // good for every use
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
        if (std::string(usage->rgpszUsageIdentifier[i]) == szOID_PKIX_KP_SERVER_AUTH) return true;
    return false;
}

}  // namespace

std::string system_roots_pem() {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) return {};
    std::string pem;
    PCCERT_CONTEXT cert = nullptr;
    // Each call frees the context passed in, so `continue` leaks nothing; a `break` here would
    // have to free `cert` itself.
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        if ((cert->dwCertEncodingType & X509_ASN_ENCODING) == 0 || !valid_now(cert->pCertInfo)) continue;
        if (may_sign_servers(cert)) pem += der_to_pem(cert->pbCertEncoded, cert->cbCertEncoded);
    }
    CertCloseStore(store, 0);
    return pem;
}
