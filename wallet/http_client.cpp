#include "wallet/http_client.h"

#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "wallet/wallet_test_hooks.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const char kUserAgent[] = "Tarrowick-Vorn/0.1";
constexpr long kConnectTimeout = 8;
constexpr int kGetAttempts = 4;
constexpr size_t kErrorExcerpt = 120;

// Options every call shares: reply sink, user agent, trust, encodings and the allowed schemes.
void common_options(CURL* curl, const std::string& url, ReplySink* sink) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_capped_reply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#ifdef _WIN32
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    if (!tls_test_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, tls_test_ca_file.c_str());
}

void back_off(int retry) { std::this_thread::sleep_for(std::chrono::milliseconds(400L << retry)); }

// Runs one transfer on a handle made for it and releases the handle and its lists. False with
// libcurl's own sentence when the transfer failed; else true with the HTTP status in `code`.
bool perform_and_release(CURL* curl, curl_slist* headers, curl_slist* resolve, long& code, std::string& error) {
    CURLcode rc = curl_easy_perform(curl);
    code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    curl_slist_free_all(resolve);
    if (rc != CURLE_OK) {
        error = curl_easy_strerror(rc);
        return false;
    }
    return true;
}

}  // namespace

size_t append_capped_reply(char* data, size_t size, size_t count, void* user) {
    ReplySink* sink = static_cast<ReplySink*>(user);
    size_t n = size * count;
    if (sink->out->size() + n > sink->limit) return 0;  // libcurl ends the transfer as a write error
    sink->out->append(data, n);
    return n;
}

curl_slist* pin_house_host(CURL* handle, const std::string& url) {
    if (!handle || url.size() <= 13 || house_host.empty() || house_ipv4.empty()) return nullptr;
    std::vector<std::string> hosts;
    for (const std::string& extra : house_pin_test_hosts)
        if (url.find(extra) != std::string::npos) hosts.push_back(extra);
    if (hosts.empty() && url.find(house_host) == std::string::npos) return nullptr;
    hosts.push_back(house_host);
    hosts.push_back("www." + house_host);
    curl_slist* both = nullptr;
    for (const std::string& host : hosts) {
        curl_slist* next = curl_slist_append(both, (host + ":443:" + house_ipv4).c_str());
        if (!next) {
            curl_slist_free_all(both);
            return nullptr;
        }
        both = next;
    }
    curl_easy_setopt(handle, CURLOPT_RESOLVE, both);
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    return both;
}

bool http_get(const std::string& url, std::string& body, std::string& error, int timeout_seconds, bool accept_404) {
    for (int attempt = 0; attempt < kGetAttempts; ++attempt) {
        body.clear();
        error.clear();
        CURL* curl = curl_easy_init();
        if (!curl) {
            error = "curl init failed";
            return false;
        }
        ReplySink sink{&body, http_reply_limit};
        common_options(curl, url, &sink);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(std::max(timeout_seconds, 2)));
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // A secure request must not be sent on to a plain-text address by a redirect.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, starts_with_nocase(url, "https:") ? "https" : "http,https");
        curl_slist* resolve = pin_house_host(curl, url);
        long code = 0;
        if (!perform_and_release(curl, nullptr, resolve, code, error)) return false;
        if (code == 429) {
            if (attempt + 1 < kGetAttempts) {
                back_off(attempt);
                continue;
            }
            error = http_error_text(429, body);
            return false;
        }
        if (code == 404 && accept_404) return true;
        if (code >= 200 && code <= 299) return true;
        error = http_error_text(code, body);
        return false;
    }
    return false;  // not reached: the last attempt always returns
}

bool http_post_json(const std::string& url, const std::string& json, std::string& reply, std::string& error,
                    int timeout_seconds, int attempts) {
    reply.clear();
    error.clear();
    if (attempts < 1) {
        error = http_error_text(429, "");
        return false;
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        reply.clear();
        error.clear();
        CURL* curl = curl_easy_init();
        if (!curl) {
            error = "curl init failed";
            return false;
        }
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        ReplySink sink{&reply, http_reply_limit};
        common_options(curl, url, &sink);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(std::max(timeout_seconds, 0)));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
        curl_slist* resolve = pin_house_host(curl, url);
        long code = 0;
        if (!perform_and_release(curl, headers, resolve, code, error)) return false;
        if (code == 429) {
            if (attempt + 1 >= attempts) {
                error = http_error_text(429, reply);
                return false;
            }
            back_off(attempt);
            continue;
        }
        if (code >= 200 && code <= 299) return true;
        error = http_error_text(code, reply);
        return false;
    }
    return false;  // not reached
}

bool http_post_kept(HouseSubmitSession& session, const std::string& url, const std::string& json, std::string& reply,
                    std::string& error) {
    reply.clear();
    error.clear();
    if (!session.handle) {
        session.handle = curl_easy_init();
        if (!session.handle) {
            error = "curl init failed";
            return false;
        }
    }
    CURL* curl = session.handle;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    ReplySink sink{&reply, http_reply_limit};
    common_options(curl, url, &sink);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.data());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 2L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    if (!session.resolve) session.resolve = pin_house_host(curl, url);
    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    // The handle outlives this call; it must not keep pointers into this call's strings.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    if (rc == CURLE_OK) {
        if (code >= 200 && code <= 299) return true;
        error = http_error_text(code, reply);
        return false;
    }
    if (rc != CURLE_OPERATION_TIMEDOUT) {
        curl_easy_cleanup(session.handle);
        curl_slist_free_all(session.resolve);
        session.handle = nullptr;
        session.resolve = nullptr;
    }
    error = curl_easy_strerror(rc);
    return false;
}

std::string http_error_text(long code, const std::string& body) {
    if (code == 429) return "HTTP 429 \xE2\x80\x93 WhatsOnChain is rate-limiting. Wait a few seconds and try again.";
    std::string head = "HTTP " + std::to_string(code);
    bool html = body.find("<html") != std::string::npos || body.find("<HTML") != std::string::npos ||
                body.find("<!DOCTYPE") != std::string::npos;
    if (body.empty() || html) return head;
    size_t end = body.size();
    while (end > 0 && (body[end - 1] == '\n' || body[end - 1] == '\r' || body[end - 1] == ' ' || body[end - 1] == '\t'))
        --end;
    if (end > kErrorExcerpt) {
        end = kErrorExcerpt;
        // step back over continuation bytes so a multi-byte character is not split
        size_t start = end;
        while (start > 0 && (static_cast<unsigned char>(body[start]) & 0xC0) == 0x80) --start;
        end = start;
    }
    return head + " \xE2\x80\x93 " + body.substr(0, end);
}
