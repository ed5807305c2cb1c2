#include "mail/web_get.h"

#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "mail/mail_settings.h"

#include <curl/curl.h>

namespace {

struct BodySink {
    std::string* body;
    size_t limit;
};

size_t append_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    size_t n = size * count;
    // Returning less than was offered makes libcurl end the transfer with a write error.
    if (n > sink->limit - sink->body->size()) return 0;
    sink->body->append(data, n);
    return n;
}

WebReply fetch_once(const std::string& url, bool pin_house, bool native_ca, size_t limit) {
    WebReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) return reply;
    BodySink sink{&reply.body, limit};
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
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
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
    if (rc == CURLE_OK) {
        reply.answered = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
        reply.body.clear();
    }
    curl_slist_free_all(resolve);
    curl_easy_cleanup(curl);
    return reply;
}

}  // namespace

std::string web_get_once(const std::string& url, bool pin_house, bool native_ca) {
    return fetch_once(url, pin_house, native_ca, std::string().max_size()).body;
}

std::string web_get(const std::string& url, bool pin_house) {
    std::string body = web_get_once(url, pin_house, true);
    if (!body.empty()) return body;
    return web_get_once(url, pin_house, false);
}

WebReply web_get_reply(const std::string& url, bool pin_house, size_t limit) {
    WebReply reply = fetch_once(url, pin_house, true, limit);
    if (!reply.body.empty()) return reply;
    return fetch_once(url, pin_house, false, limit);
}
