#include "wallet/tls_trust.h"

#include "core/core_test_hooks.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

struct TrustStore {
    bool system_read = false;
    std::string system_pem;  // read once per process
    std::string built_for;   // the test CA file the texts below were built with
    std::shared_ptr<const std::string> with_system, test_only;
};

std::mutex trust_mutex;
TrustStore& trust_store() {  // guarded by trust_mutex
    static TrustStore store;
    return store;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The store text for this call; the test CA is read again only when tests name another file.
std::shared_ptr<const std::string> trust_text(bool system_roots, bool& system_missing) {
    std::lock_guard<std::mutex> lock(trust_mutex);
    TrustStore& store = trust_store();
    if (!store.system_read) {
        store.system_pem = system_roots_pem();
        store.system_read = true;
        store.built_for = "\n";  // forces the first build below
    }
    if (store.built_for != tls_test_ca_file) {
        std::string test_ca = tls_test_ca_file.empty() ? std::string() : file_text(tls_test_ca_file);
        if (!test_ca.empty() && test_ca.back() != '\n') test_ca += '\n';
        store.with_system = std::make_shared<const std::string>(store.system_pem + test_ca);
        store.test_only = std::make_shared<const std::string>(std::move(test_ca));
        store.built_for = tls_test_ca_file;
    }
    system_missing = store.system_pem.empty();
    return system_roots ? store.with_system : store.test_only;
}

}  // namespace

std::string der_to_pem(const unsigned char* der, size_t size) {
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    unsigned char line[65];
    for (size_t pos = 0; pos < size; pos += 48) {
        const size_t n = size - pos < 48 ? size - pos : 48;
        const int len = EVP_EncodeBlock(line, der + pos, static_cast<int>(n));
        pem.append(reinterpret_cast<const char*>(line), static_cast<size_t>(len));
        pem += '\n';
    }
    return pem + "-----END CERTIFICATE-----\n";
}

void apply_tls_trust(CURL* handle, bool system_roots) {
    bool system_missing = false;
    const std::shared_ptr<const std::string> pem = trust_text(system_roots, system_missing);
    long options = CURLSSLOPT_REVOKE_BEST_EFFORT;
#ifdef _WIN32
    // the store could not be read here: let libcurl import it itself, slow as that is
    if (system_roots && system_missing) options |= CURLSSLOPT_NATIVE_CA;
#endif
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, options);
    if (pem->empty()) return;
    curl_blob blob{const_cast<char*>(pem->data()), pem->size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}
