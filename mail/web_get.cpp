#include "mail/web_get.h"

#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "mail/mail_settings.h"

#include <curl/curl.h>

namespace {

size_t append_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

std::string web_get_once(const std::string& url, bool pin_house, bool native_ca) {
    CURL* curl = curl_easy_init();
    if (!curl) return {};
    std::string body;
    curl_slist* resolve = nullptr;
    if (native_ca) curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (!tls_test_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, tls_test_ca_file.c_str());
    if (pin_house && !house_host.empty() && !house_ipv4.empty()) {
        // libcurl uses the entry only for that host on port 443, so other hosts resolve normally
        resolve = curl_slist_append(nullptr, (house_host + ":443:" + house_ipv4).c_str());
        curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    // A secure request must not be sent on to a plain-text address by a redirect.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, starts_with_nocase(url, "https:") ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kMailUserAgent);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(resolve);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return {};
    return body;
}

std::string web_get(const std::string& url, bool pin_house) {
    std::string body = web_get_once(url, pin_house, true);
    if (!body.empty()) return body;
    return web_get_once(url, pin_house, false);
}
