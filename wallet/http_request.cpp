/*
 * Runs HTTP requests through libcurl's easy interface and turns the outcome into a reply with a
 * status, a body and, on failure, a cause and words for it. http_perform borrows a pooled handle
 * for the URL's origin and walks redirects itself, one transfer_once per hop, under a single
 * deadline. A transfer sets its options with configure, runs, has failure_of name an error, then
 * clears the handle's pointers into its locals. Two callbacks can end it early, one capping the
 * body and one watching for a stall; both leave a flag that failure_of reads before libcurl's
 * error code.
 */
#include "wallet/http_request.h"

#include "core/service_settings.h"
#include "wallet/http_share.h"
#include "wallet/tls_trust.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Ends a transfer when no byte has moved up or down for the stall limit once the reply's body began
// to arrive; the wait for an answer (a POST's server at work included) is the total limit's.
struct StallWatch {
    // Zero or less turns the watch off.
    Clock::duration limit;
    Clock::time_point last_move = Clock::now();
    // Bytes down plus up at the last callback that saw a change.
    curl_off_t moved = 0;
    bool stalled = false;
};

// libcurl calls this about once a second even when nothing moves, so a stall is noticed slightly
// after the limit. With a limit of 15 seconds and the last byte at second 4, a call at second 19
// ends the transfer, since 15 is not below 15.
int watch_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* watch = static_cast<StallWatch*>(user);
    if (watch->limit <= Clock::duration::zero()) return 0;
    const Clock::time_point now = Clock::now();
    if (down + up != watch->moved) {
        watch->moved = down + up;
        watch->last_move = now;
        return 0;
    }
    if (down == 0 || now - watch->last_move < watch->limit) return 0;
    watch->stalled = true;
    return 1;  // libcurl ends the transfer as aborted by callback
}

// What one transfer's options point at; it outlives the transfer.
struct Transfer {
    ReplySink sink;
    StallWatch watch;
    curl_slist* headers = nullptr;
    curl_slist* resolve = nullptr;
    char detail[CURL_ERROR_SIZE] = {};
    // libcurl does not copy these lists, so they may be freed only once the transfer is over and
    // the options naming them are cleared.
    ~Transfer() {
        curl_slist_free_all(headers);
        curl_slist_free_all(resolve);
    }
};

// Writes values even where they equal libcurl's defaults, because a handle kept by a caller of
// http_perform_on still holds the options of its previous request.
void configure(CURL* curl, const HttpRequest& request, const std::string& url, long remaining_ms, Transfer& t) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_SHARE, http_share());
    // Without this libcurl may use signals to time out name lookups, which does not work in a
    // program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t.detail);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_capped_reply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t.sink);
    // libcurl calls the progress function only while NOPROGRESS is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t.watch);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.https_only ? "https" : "http,https");
    // http_perform follows redirects itself, so that redirect_refusal can judge each hop before
    // anything is sent to it.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connect_seconds);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, request.tcp_keepalive ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, remaining_ms);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.empty() ? nullptr : request.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, request.decode_content ? "" : nullptr);
    apply_tls_trust(curl, request.system_roots);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, request.verify_tls ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.verify_tls ? 2L : 0L);
    for (const std::string& line : request.headers) {
        // A failed append returns null and leaves the old list intact; assigning that null to
        // t.headers would leak the list.
        curl_slist* grown = curl_slist_append(t.headers, line.c_str());
        if (grown) t.headers = grown;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t.headers);
    if (request.method == "POST") {
        // With an explicit size libcurl does not look for a terminating zero, so a body holding
        // zero bytes goes out whole. The body is not copied and must outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        // This also turns a reused handle back from an earlier POST.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (request.pin_house) t.resolve = pin_house_host(curl, url);
}

// The flags come before the code because libcurl reports our own stops only as a write error or a
// callback abort, and both would fall through to the general transfer failure.
HttpFailure failure_of(CURLcode rc, const Transfer& t) {
    if (t.sink.overflowed) return HttpFailure::too_large;
    if (t.watch.stalled) return HttpFailure::stalled;
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailure::refused;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::timed_out;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return HttpFailure::tls_failed;
    default:
        return HttpFailure::transfer;
    }
}

// One transfer; the handle is left pointing at nothing of this call.
void transfer_once(CURL* curl, const HttpRequest& request, const std::string& url, long remaining_ms, HttpReply& reply) {
    // Each hop starts from a blank reply, so the caller sees the last answer alone and the cap
    // counts one body, not the sum over redirects.
    reply = HttpReply{};
    Transfer t{ReplySink{&reply.body, request.cap}, StallWatch{std::chrono::seconds(request.stall_seconds)}};
    configure(curl, request, url, remaining_ms, t);
    const CURLcode rc = curl_easy_perform(curl);
    // Read on failure too: a reply cut off in its body still reports the status that came before
    // it.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    if (rc != CURLE_OK) {
        reply.failure = failure_of(rc, t);
        reply.curl_text = curl_easy_strerror(rc);
        reply.curl_detail = t.detail[0] ? std::string(t.detail) : reply.curl_text;
    }
    // The handle outlives this call, in the pool or with the caller, while these options point
    // into t or the request. They must be cleared before t is destroyed at the end of the
    // function.
    for (CURLoption option : {CURLOPT_ERRORBUFFER, CURLOPT_WRITEDATA, CURLOPT_XFERINFODATA, CURLOPT_HTTPHEADER,
                              CURLOPT_POSTFIELDS})
        curl_easy_setopt(curl, option, nullptr);
    if (t.resolve) curl_easy_setopt(curl, CURLOPT_RESOLVE, nullptr);
}

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Why the redirect from `from` to `to` may not be followed, as the user reads it; "" when it may.
std::string redirect_refusal(const HttpRequest& request, const std::string& from, const std::string& to) {
    // From an http address both http and https may follow, unless https_only is set; from https
    // only https may. A target that does not parse has an empty scheme and is refused here.
    const std::string scheme = url_part(to, CURLUPART_SCHEME);
    if (scheme != "https" && (scheme != "http" || url_part(from, CURLUPART_SCHEME) == "https" || request.https_only))
        return "The server redirected to an address that is not https.";
    if (request.same_host_redirects && url_part(to, CURLUPART_HOST) != url_part(from, CURLUPART_HOST))
        return "The server redirected to another host.";
    return {};
}

// Leaves status and body alone, so after too many redirects they are still those of the last
// redirect answer.
void fail_with(HttpReply& reply, HttpFailure failure, CURLcode words) {
    reply.failure = failure;
    reply.curl_text = reply.curl_detail = curl_easy_strerror(words);
}

}  // namespace

size_t append_capped_reply(char* data, size_t size, size_t count, void* user) {
    ReplySink* sink = static_cast<ReplySink*>(user);
    size_t n = size * count;
    // The min keeps the subtraction from wrapping when the buffer already holds more than the
    // limit. With a limit of 10 and 8 bytes held, 2 more are taken and fill it exactly, while 3
    // are refused whole.
    if (n > sink->limit - std::min(sink->limit, sink->out->size())) {
        sink->overflowed = true;
        return 0;  // libcurl ends the transfer as a write error
    }
    sink->out->append(data, n);
    return n;
}

HttpReply http_perform_on(CURL* handle, const HttpRequest& request) {
    HttpReply reply;
    // Total seconds become milliseconds, 20 giving 20000; a negative total becomes 0, which
    // libcurl takes as no limit.
    transfer_once(handle, request, request.url, std::max(request.total_seconds, 0L) * 1000, reply);
    return reply;
}

HttpReply http_perform(const HttpRequest& request) {
    HttpReply reply;
    const std::string origin = url_part(request.url, CURLUPART_SCHEME) + "://" + url_part(request.url, CURLUPART_HOST) +
                               ":" + url_part(request.url, CURLUPART_PORT);
    CURL* curl = borrow_http_handle(origin);
    if (!curl) {
        fail_with(reply, HttpFailure::no_handle, CURLE_FAILED_INIT);
        return reply;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(std::max(request.total_seconds, 0L));
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
        // no total limit at all when none is given, as with libcurl's own option
        const auto left = request.total_seconds <= 0
                              ? 0
                              : std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        // The time left is clamped to at least 1 ms because 0 would lift the limit; this test
        // stops a later hop from starting on that clamped millisecond. The first hop is tried in
        // any case.
        if (request.total_seconds > 0 && hop > 0 && Clock::now() >= deadline) {
            fail_with(reply, HttpFailure::timed_out, CURLE_OPERATION_TIMEDOUT);
            break;
        }
        transfer_once(curl, request, url, static_cast<long>(left), reply);
        char* next = nullptr;
        if (!reply.answered() || request.max_redirects == 0 || !is_redirect(reply.status) ||
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
            break;
        // With max_redirects 3, hops 0 to 2 may be followed and a redirect answered to hop 3
        // fails, so at most four transfers run.
        if (hop >= request.max_redirects) {
            fail_with(reply, HttpFailure::transfer, CURLE_TOO_MANY_REDIRECTS);
            break;
        }
        // Compared with the address of this hop, not the first one: in a chain from http to https
        // and back to http, the last step is refused.
        const std::string refusal = redirect_refusal(request, url, next);
        if (!refusal.empty()) {
            // libcurl took no part in the refusal, so its words would only mislead
            reply.failure = HttpFailure::redirect_refused;
            reply.curl_text = reply.curl_detail = refusal;
            break;
        }
        // Copied now, because the string belongs to the handle and does not survive its next
        // transfer.
        url = next;
    }
    // a handle whose transfer failed may hold a broken connection; libcurl finds and drops it
    return_http_handle(origin, curl);
    return reply;
}

// Every failure gives an empty text, so callers must treat empty as no match rather than as a
// value.
std::string url_part(const std::string& url, CURLUPart part) {
    CURLU* parsed = curl_url();
    if (!parsed) return {};
    std::string text;
    char* value = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK && curl_url_get(parsed, part, &value, 0) == CURLUE_OK) {
        text = value;
        curl_free(value);
    }
    curl_url_cleanup(parsed);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

curl_slist* pin_house_host(CURL* handle, const std::string& url) {
    if (!handle || url.size() <= 13 || house_host.empty() || house_ipv4.empty()) return nullptr;
    std::vector<std::string> hosts;
    // A listed test host found in the URL is pinned too, and is enough by itself to pin the house
    // names with it.
    for (const std::string& extra : house_pin_test_hosts)
        if (url.find(extra) != std::string::npos) hosts.push_back(extra);
    if (hosts.empty() && url.find(house_host) == std::string::npos) return nullptr;
    hosts.push_back(house_host);
    hosts.push_back("www." + house_host);
    curl_slist* both = nullptr;
    for (const std::string& host : hosts) {
        curl_slist* next = curl_slist_append(both, (host + ":443:" + house_ipv4).c_str());
        // The failed append left the earlier entries allocated. Nothing has been set on the handle
        // yet, so it can be left as it was.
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

std::string http_failure_text(const HttpReply& reply) {
    // libcurl knows a stall only as an abort by callback, words that would tell the user nothing.
    if (reply.failure == HttpFailure::stalled) return "The server stopped sending.";
    return reply.curl_text;
}
