#include "wallet/tls_trust.h"

#include "core/core_test_hooks.h"
#include "core/hex_text.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

namespace {

std::filesystem::path utf8_path(const std::string& text) { return std::u8string(text.begin(), text.end()); }

struct TrustStore {
    bool system_read = false;
    std::string system_pem;    // read once per process
    std::string roots_folder;  // the system roots as files, "" when not written; removed at exit
    bool folder_tried = false;
    std::chrono::steady_clock::time_point folder_seen;  // when roots_folder was last found whole or written
    std::string built_for;     // the test CA file the texts below were built with
    std::shared_ptr<const std::string> with_system, test_only;
    ~TrustStore() {
        std::error_code ec;
        if (!roots_folder.empty()) std::filesystem::remove_all(utf8_path(roots_folder), ec);
    }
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

// A folder in the temporary folder may be emptied by a clean-up while the program runs: look now
// and then, and write it again when it is gone.
void keep_roots_folder(TrustStore& store) {
    const auto now = std::chrono::steady_clock::now();
    if (store.system_pem.empty() || (store.folder_tried && now - store.folder_seen < std::chrono::minutes(1))) return;
    store.folder_tried = true;
    std::error_code ec;
    if (!store.roots_folder.empty()) {
        const std::filesystem::path folder = utf8_path(store.roots_folder);
        if (!std::filesystem::is_empty(folder, ec) && !ec) {
            store.folder_seen = now;
            return;
        }
        std::filesystem::remove_all(folder, ec);
        store.roots_folder.clear();
    }
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (!ec) store.roots_folder = write_roots_folder(store.system_pem, temp);
    store.folder_seen = now;
}

// The store text for this call and the roots folder to name beside it ("" for none); the test CA
// is read again only when tests name another file.
std::shared_ptr<const std::string> trust_text(bool system_roots, bool& system_missing, std::string& folder) {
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
    if (!system_roots) return store.test_only;
    keep_roots_folder(store);
    // without the folder every handle gets the whole store as text, slow as its parse is
    if (store.roots_folder.empty()) return store.with_system;
    folder = store.roots_folder;
    return store.test_only;
}

std::string random_hex(size_t bytes) {
    unsigned char raw[16] = {};
    if (bytes > sizeof raw || RAND_bytes(raw, static_cast<int>(bytes)) != 1) return {};
    return hex_encode(raw, bytes);
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

std::string cert_pem(X509* cert) {
    std::string text;
    BIO* mem = BIO_new(BIO_s_mem());
    if (mem && PEM_write_bio_X509(mem, cert) == 1) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(mem, &data);
        if (n > 0) text.assign(data, static_cast<size_t>(n));
    }
    BIO_free(mem);
    return text;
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

std::string write_roots_folder(const std::string& pem, const std::filesystem::path& parent) {
    if (pem.empty() || pem.size() > INT32_MAX) return {};
    std::error_code ec;
    std::filesystem::path folder;
    for (int attempt = 0; attempt < 5 && folder.empty(); ++attempt) {
        const std::string name = random_hex(8);
        if (name.empty()) return {};
        std::filesystem::path candidate = parent / ("qm-roots-" + name);
        if (std::filesystem::create_directory(candidate, ec) && !ec) folder = candidate;
    }
    if (folder.empty()) return {};
    const std::u8string utf8 = folder.u8string();
    const std::string text(utf8.begin(), utf8.end());
    // OpenSSL splits a lookup folder list at this character
#ifdef _WIN32
    const char list_separator = ';';
#else
    const char list_separator = ':';
#endif
    bool ok = text.find(list_separator) == std::string::npos;
    size_t written = 0;
    std::map<unsigned long, int> next_suffix;
    BIO* in = ok ? BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())) : nullptr;
    while (ok && in) {
        X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
        if (!cert) {
            // the end of the text, or one certificate OpenSSL cannot read: that one is left out
            const unsigned long error = ERR_peek_last_error();
            if (BIO_eof(in) || (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE)) break;
            ERR_clear_error();
            continue;
        }
        int hashed = 0;
        const unsigned long hash = X509_NAME_hash_ex(X509_get_subject_name(cert), nullptr, nullptr, &hashed);
        const std::string body = hashed ? cert_pem(cert) : std::string();
        X509_free(cert);
        if (body.empty()) continue;
        char name[32];
        std::snprintf(name, sizeof name, "%08lx.%d", hash, next_suffix[hash]++);
        ok = write_file(folder / name, body);
        written += ok;
    }
    BIO_free(in);
    ERR_clear_error();
    if (ok && written > 0) return text;
    std::filesystem::remove_all(folder, ec);
    return {};
}

void apply_tls_trust(CURL* handle, bool system_roots) {
    bool system_missing = false;
    std::string folder;
    const std::shared_ptr<const std::string> pem = trust_text(system_roots, system_missing, folder);
    long options = CURLSSLOPT_REVOKE_BEST_EFFORT;
#ifdef _WIN32
    // the store could not be read here: let libcurl import it itself, slow as that is
    if (system_roots && system_missing) options |= CURLSSLOPT_NATIVE_CA;
#endif
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, options);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // set either way: a kept handle may carry the folder from a call that wanted the system roots
    if (!system_missing) curl_easy_setopt(handle, CURLOPT_CAPATH, folder.empty() ? nullptr : folder.c_str());
    if (pem->empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, static_cast<curl_blob*>(nullptr));
        return;
    }
    curl_blob blob{const_cast<char*>(pem->data()), pem->size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}
