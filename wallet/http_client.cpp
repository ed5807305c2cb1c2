/*
 * Wraps the shared HTTP layer with the retry, time-out and error-text policy of the wallet's
 * calls. Requests are built here, performed, and their replies turned into an error sentence whose
 * emptiness means success. GET and the plain POST repeat on status 429 alone, while the kept POST
 * sends once and reuses one connection held by the caller's session.
 */
#include "wallet/http_client.h"

#include "core/text_helpers.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int kGetAttempts = 4;
constexpr size_t kErrorExcerpt = 120;

// Doubles with each retry: 0, 1 and 2 give 400, 800 and 1600 ms.
void back_off(int retry) { std::this_thread::sleep_for(std::chrono::milliseconds(400L << retry)); }

// The error sentence of a finished attempt, "" when it is taken: a 2xx answer, or a 404 when asked.
std::string judged(const HttpReply& reply, bool accept_404) {
    // Without an answer there is no status to judge, so the transfer failure is reported first.
    if (!reply.answered()) return http_failure_text(reply);
    if (reply.success() || (reply.status == 404 && accept_404)) return {};
    return http_error_text(reply.status, reply.body);
}

HttpRequest json_post(const std::string& url, const std::string& json) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {"Content-Type: application/json"};
    request.body = json.c_str();  // up to its first zero byte, as documented
    return request;
}

}  // namespace

HttpReply http_get_reply(const std::string& url, int timeout_seconds, bool accept_404, std::string& error) {
    HttpRequest request;
    request.url = url;
    request.max_redirects = 5;
    request.total_seconds = std::max(timeout_seconds, 2);
    HttpReply reply;
    for (int attempt = 0; attempt < kGetAttempts; ++attempt) {
        reply = http_perform(request);
        // The last attempt is not repeated, so its 429 reaches `judged` as an ordinary error.
        // Transfer errors leave the loop at once.
        if (reply.answered() && reply.status == 429 && attempt + 1 < kGetAttempts) {
            back_off(attempt);
            continue;
        }
        break;
    }
    error = judged(reply, accept_404);
    return reply;
}

bool http_get(const std::string& url, std::string& body, std::string& error, int timeout_seconds, bool accept_404) {
    HttpReply reply = http_get_reply(url, timeout_seconds, accept_404, error);
    // The body is handed over for an unwanted status as well; callers must go by the result, not
    // by whether the body is empty.
    body = std::move(reply.body);
    return error.empty();
}

bool http_post_json(const std::string& url, const std::string& json, std::string& reply, std::string& error,
                    int timeout_seconds, int attempts) {
    reply.clear();
    error.clear();
    // Checked ahead of the loop, which would otherwise run zero times and leave no error text.
    if (attempts < 1) {
        error = http_error_text(429, "");
        return false;
    }
    HttpRequest request = json_post(url, json);
    // A negative time-out becomes 0; the two-second floor of the GET does not apply here.
    request.total_seconds = std::max(timeout_seconds, 0);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        HttpReply answer = http_perform(request);
        reply = std::move(answer.body);
        if (answer.answered() && answer.status == 429 && attempt + 1 < attempts) {
            back_off(attempt);
            continue;
        }
        // The body was moved into `reply` above, so it is copied back for `judged` to quote in the
        // error.
        answer.body = reply;
        error = judged(answer, false);
        return error.empty();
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
    HttpRequest request = json_post(url, json);
    // Replaces the body set by json_post, so here the whole text is sent, zero bytes included.
    request.body = json;
    request.connect_seconds = 2;
    request.total_seconds = 2;
    request.tcp_keepalive = true;
    // the kept handle keeps its pin between calls
    request.pin_house = false;
    // The list belongs to the session and is freed only together with the handle, because libcurl
    // keeps using it between transfers.
    if (!session.resolve) session.resolve = pin_house_host(session.handle, url);
    HttpReply answer = http_perform_on(session.handle, request);
    reply = answer.body;
    if (answer.answered()) {
        error = judged(answer, false);
        return error.empty();
    }
    // After a time-out the handle survives for the next call. Otherwise the handle goes before the
    // list it refers to, and both pointers are reset so that the next call starts over.
    if (answer.failure != HttpFailure::timed_out) {
        curl_easy_cleanup(session.handle);
        curl_slist_free_all(session.resolve);
        session.handle = nullptr;
        session.resolve = nullptr;
    }
    error = http_failure_text(answer);
    return false;
}

std::string http_error_text(long code, const std::string& body) {
    // Takes precedence over the body, whatever the server wrote there.
    if (code == 429) return "HTTP 429 \xE2\x80\x93 WhatsOnChain is rate-limiting. Wait a few seconds and try again.";
    std::string head = "HTTP " + std::to_string(code);
    // A plain search for three spellings anywhere in the body; an HTML page would make a useless
    // excerpt.
    bool html = body.find("<html") != std::string::npos || body.find("<HTML") != std::string::npos ||
                body.find("<!DOCTYPE") != std::string::npos;
    if (body.empty() || html) return head;
    size_t end = body.size();
    while (end > 0 && (body[end - 1] == '\n' || body[end - 1] == '\r' || body[end - 1] == ' ' || body[end - 1] == '\t'))
        --end;
    // Status 400 with the body "bad input\r\n" gives "HTTP 400 – bad input".
    return head + " \xE2\x80\x93 " + cut_utf8(std::string_view(body).substr(0, end), kErrorExcerpt);
}
