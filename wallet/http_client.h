// The wallet engine's HTTPS calls to chain services, indexers, paymail hosts and the house service.
// Each call runs synchronously on the calling (worker) thread, returns true when the body holds the
// complete response of a 2xx answer (or of an accepted 404), and otherwise false with one error
// sentence: "curl init failed", libcurl's own text for a transfer error, or http_error_text for an
// unwanted status. The outputs are emptied first. Nothing throws. Every call sends the user agent
// "Tarrowick-Vorn/0.1", undoes any content encoding libcurl knows, trusts tls_test_ca_file besides
// the Windows store, and pins house_host to house_ipv4. libcurl's global initialisation belongs to
// the program's start-up.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

// The one kept connection for transaction submission to the house service. Guarded by the submit
// mutex of the broadcast code, which its only caller holds around http_post_kept.
struct HouseSubmitSession {
    CURL* handle = nullptr;
    curl_slist* resolve = nullptr;
};
inline HouseSubmitSession house_submit_session;

// A reply buffer with a size cap: `append_capped_reply` is its CURLOPT_WRITEFUNCTION and a pointer to
// the sink its CURLOPT_WRITEDATA. A reply that would pass `limit` ends the transfer as a write error.
struct ReplySink {
    std::string* out;
    size_t limit;
};
size_t append_capped_reply(char* data, size_t size, size_t count, void* sink);

// A reply longer than http_reply_limit (wallet/wallet_test_hooks.h, 64 MiB) ends the transfer as a
// write error, so a hostile server cannot make a worker hold unbounded memory.

// When `url` (longer than 13 characters) names house_host anywhere, points house_host:443 and
// www.house_host:443 at house_ipv4 on `handle`, restricts resolving to IPv4 and returns the resolve
// list, which the caller frees after the transfer. Otherwise (null handle, short URL, another host,
// unset house settings) null, and the handle is unchanged.
curl_slist* pin_house_host(CURL* handle, const std::string& url);

// GET with up to five redirects (never from https down to plain http), connect time-out 8 s, total
// time-out max(timeout_seconds, 2) s. HTTP 429 is retried three times after 400, 800 and 1600 ms.
bool http_get(const std::string& url, std::string& body, std::string& error, int timeout_seconds, bool accept_404);

// POST of a JSON text (sent up to its first zero byte), total time-out `timeout_seconds`, connect
// time-out 8 s, no redirects; up to `attempts` tries, sleeping 400 << i ms after the i-th answer 429.
// With no attempts nothing is sent and the error is the rate-limit sentence.
bool http_post_json(const std::string& url, const std::string& json, std::string& reply, std::string& error,
                    int timeout_seconds, int attempts);

// One POST on the kept connection of `session` (opened on first use), time-outs 2 s, TCP keep-alive.
// The connection stays open after an answer of any status and after a time-out; any other transfer
// error closes it, so the next call connects afresh. Callers serialise calls on one session.
bool http_post_kept(HouseSubmitSession& session, const std::string& url, const std::string& json, std::string& reply,
                    std::string& error);

// 429: the rate-limit sentence. A body that is not an HTML page: "HTTP <code> – " and the body
// without trailing line ends and blanks, cut to 120 bytes (never inside a UTF-8 character).
// Otherwise "HTTP <code>".
std::string http_error_text(long code, const std::string& body);
