#include "paymail/paymail_http.h"

#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "wallet/http_client.h"

#include <curl/curl.h>

bool is_loopback_https_url(const std::string& url) {
    for (const char* prefix : {"https://127.0.0.1", "https://localhost"}) {
        const std::string p = prefix;
        if (url.compare(0, p.size(), p) != 0) continue;
        if (url.size() == p.size()) return true;
        const char next = url[p.size()];
        if (next == ':' || next == '/' || next == '?' || next == '#') return true;
    }
    return false;
}

std::string url_path_segment(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '+' || c == '@';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool paymail_http_get(const std::string& url, std::string& body, std::string& error) {
    return paymail_http_get_capped(url, paymail_reply_limit, true, body, error);
}

bool paymail_http_get_capped(const std::string& url, size_t limit, bool follow, std::string& body, std::string& error) {
    body.clear();
    error.clear();
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "curl init failed";
        return false;
    }
    ReplySink sink{&body, limit};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_capped_reply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 12L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
#ifdef _WIN32
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    if (!tls_test_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, tls_test_ca_file.c_str());
    if (is_loopback_https_url(url)) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (follow) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    curl_slist* resolve = pin_house_host(curl, url);
    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    curl_slist_free_all(resolve);
    if (rc != CURLE_OK) {
        error = curl_easy_strerror(rc);
        return false;
    }
    if (code >= 200 && code <= 299) return true;
    error = "HTTP " + std::to_string(code);
    return false;
}
