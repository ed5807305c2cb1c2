// The wallet engine's HTTPS calls to chain services, indexers, paymail hosts and the house service.
// All of them go through the one HTTP layer (wallet/http_request.h). Each call runs synchronously
// on the calling (worker) thread, returns true when the body holds the
// complete response of a 2xx answer (or of an accepted 404), and otherwise false with one error
// sentence: "curl init failed", libcurl's own text for a transfer error, or http_error_text for an
// unwanted status. The outputs are emptied first. Nothing throws. Every call sends the user agent
// "Tarrowick-Vorn/0.1", undoes any content encoding libcurl knows, trusts tls_test_ca_file besides
// the Windows store, and pins house_host to house_ipv4. libcurl's global initialisation belongs to
// the program's start-up.
#pragma once

#include "wallet/http_request.h"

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

// A reply longer than http_reply_limit (wallet/wallet_test_hooks.h, 64 MiB) ends the transfer as a
// write error, so a hostile server cannot make a worker hold unbounded memory.

// GET with up to five redirects (never from https down to plain http), connect time-out 8 s, total
// time-out max(timeout_seconds, 2) s. HTTP 429 is retried three times after 400, 800 and 1600 ms.
bool http_get(const std::string& url, std::string& body, std::string& error, int timeout_seconds, bool accept_404);
// The same GET with its typed reply (the last attempt's), for callers that decide on the status or
// the reason; `error` as http_get gives it ("" for a 2xx answer, or a 404 with accept_404).
HttpReply http_get_reply(const std::string& url, int timeout_seconds, bool accept_404, std::string& error);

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
