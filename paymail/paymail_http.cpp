/*
 * Performs HTTPS GETs under fixed time limits and a size cap. The URL alone selects the loopback
 * treatment, which skips the certificate check and sets no redirects; paymail_http_get is the
 * capped form with the usual limit and redirects on.
 */
#include "paymail/paymail_http.h"

#include "wallet/http_request.h"

bool is_loopback_https_url(const std::string& url) {
    for (const char* prefix : {"https://127.0.0.1", "https://localhost"}) {
        const std::string p = prefix;
        if (url.compare(0, p.size(), p) != 0) continue;
        if (url.size() == p.size()) return true;
        const char next = url[p.size()];
        // A longer name such as "localhost.example" has "." here, so it is not taken for loopback
        // and its certificate is still checked.
        if (next == ':' || next == '/' || next == '?' || next == '#') return true;
    }
    return false;
}

std::string url_path_segment(const std::string& text) { return percent_encode(text, "+@"); }

bool paymail_http_get(const std::string& url, std::string& body, std::string& error) {
    return paymail_http_get_capped(url, paymail_reply_limit, true, body, error);
}

bool paymail_http_get_capped(const std::string& url, size_t limit, bool follow, std::string& body, std::string& error) {
    HttpRequest request;
    request.url = url;
    request.cap = limit;
    request.https_only = true;
    request.user_agent.clear();
    request.decode_content = false;
    request.connect_seconds = 12;
    request.total_seconds = 12;
    if (is_loopback_https_url(url)) {
        // the companion's own loopback certificate is not checked, so nothing may send it elsewhere
        request.verify_tls = false;
    } else if (follow) {
        request.max_redirects = 50;
    }
    HttpReply reply = http_perform(request);
    // Handed over before the outcome is judged, so the caller also gets the body of an HTTP error
    // reply.
    body = std::move(reply.body);
    error.clear();
    if (!reply.answered()) {
        error = http_failure_text(reply);
        return false;
    }
    if (reply.success()) return true;
    // A reply did arrive but its status is a failure, for example "HTTP 404".
    error = "HTTP " + std::to_string(reply.status);
    return false;
}
