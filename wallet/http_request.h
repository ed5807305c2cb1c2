// The one HTTP layer every web request of the program goes through (wallet, paymail and mail
// callers alike): a request states its method, address, headers, body, reply cap, redirect rule and
// time limits, and the reply says what came back or why nothing usable did. Every handle rides on
// the process's shared connection and TLS-session cache (http_share) and trusts the one store of
// tls_trust. Runs synchronously on the calling thread, any thread; nothing throws. libcurl's global
// initialisation belongs to the program's start-up.
#pragma once

#include "core/percent_encode.h"  // for the callers' query and form values
#include "wallet/wallet_test_hooks.h"

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

// Why a request gave no usable answer. `none` means an HTTP answer came (of any status).
enum class HttpFailure {
    none,
    no_handle,         // libcurl could not make a handle
    refused,           // the host could not be reached (refused, unreachable, not resolved)
    timed_out,         // the connect limit or the total limit ran out
    stalled,           // the reply's body stopped arriving for the stall limit
    too_large,         // the reply outgrew the request's cap
    tls_failed,        // the TLS set-up failed or the peer was not trusted
    redirect_refused,  // a redirect pointed down to plain http, or to another host where refused
    transfer,          // any other transfer error (cut reply, too many redirects, ...)
};

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers;  // whole header lines, "Name: value"
    std::string body;                  // sent as it stands by a POST
    size_t cap = http_reply_limit;     // a reply longer than this fails as too_large
    int max_redirects = 0;             // 0: a redirect is itself the answer
    bool same_host_redirects = false;  // a redirect to another host is refused
    bool https_only = false;           // only https addresses, the first one included
    bool pin_house = true;             // house_host resolves to house_ipv4 (pin_house_host)
    bool verify_tls = true;            // false only for the loopback companion
    bool system_roots = true;          // trust the system's roots besides the test CA
    bool decode_content = true;        // offer and undo every content encoding libcurl knows
    std::string user_agent = "Tarrowick-Vorn/0.1";  // empty: no User-Agent header
    long connect_seconds = 8;
    long total_seconds = 20;  // across all redirects
    long stall_seconds = 15;  // once the reply's body arrives, no byte moving this long ends the transfer
    bool tcp_keepalive = false;  // probe an idle kept connection, so a dead one is found early
};

struct HttpReply {
    HttpFailure failure = HttpFailure::none;
    long status = 0;          // the last answer's HTTP status, 0 when none came
    std::string body;         // the last answer's body (what arrived, on a failure)
    std::string curl_text;    // libcurl's short words for the failure (curl_easy_strerror), else ""; a
                              // refused redirect has the program's own sentence here (http_perform)
    std::string curl_detail;  // libcurl's detailed words for it (its error buffer), else ""
    bool answered() const { return failure == HttpFailure::none; }
    bool success() const { return failure == HttpFailure::none && status >= 200 && status <= 299; }
};

// Runs the request, following redirects under its rule: a redirect from https to another scheme,
// or to another host with same_host_redirects, ends as redirect_refused (curl_text and curl_detail:
// a plain sentence saying which, as "The server redirected to another host."); more than
// max_redirects ends as transfer with libcurl's too-many-redirects words.
HttpReply http_perform(const HttpRequest& request);

// One transfer of `request` (no redirect followed) on a handle the caller keeps between calls and
// serialises; the handle keeps no pointer into this call's data afterwards.
HttpReply http_perform_on(CURL* handle, const HttpRequest& request);

// A reply buffer with a size cap: `append_capped_reply` is its CURLOPT_WRITEFUNCTION and a pointer to
// the sink its CURLOPT_WRITEDATA. A reply that would pass `limit` ends the transfer as a write error
// and sets `overflowed`.
struct ReplySink {
    std::string* out;
    size_t limit;
    bool overflowed = false;
};
size_t append_capped_reply(char* data, size_t size, size_t count, void* sink);

// The part of `url` libcurl's URL parser finds (CURLUPART_SCHEME, CURLUPART_HOST ...), lower case;
// "" when the URL does not parse or has no such part.
std::string url_part(const std::string& url, CURLUPart part);

// When `url` (longer than 13 characters) names house_host anywhere, points house_host:443 and
// www.house_host:443 at house_ipv4 on `handle`, restricts resolving to IPv4 and returns the resolve
// list, which the caller frees after the transfer. Otherwise (null handle, short URL, another host,
// unset house settings) null, and the handle is unchanged.
curl_slist* pin_house_host(CURL* handle, const std::string& url);

// The sentence for a failed transfer: libcurl's short words, except for a stall, which libcurl has
// no words for ("The server stopped sending."), and a refused redirect (see http_perform).
std::string http_failure_text(const HttpReply& reply);
