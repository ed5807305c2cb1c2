// HTTPS GET helpers of the mail side (user agent "Pennart/0.003"), over the one HTTP layer
// (wallet/http_request.h). They report no error text: the
// body, or the empty text for every failure. Re-entrant; each call owns its libcurl handle. Run on
// worker threads (the write window's recipient check is the one caller on the UI thread).
#pragma once

#include <cstddef>
#include <string>

// One HTTP answer: whether one came at all (false for a transfer failure, the body then empty), its
// status code and its body.
struct WebReply {
    bool answered = false;
    long status = 0;
    std::string body;
};

// One GET of `url`: up to three redirects (never from https down to plain http), connect time-out
// 10 s, total 20 s, every content encoding libcurl knows offered and undone. `pin_house` resolves
// house_host:443 to house_ipv4 instead of DNS; `native_ca` adds the Windows certificate store with
// best-effort revocation checks. Any HTTP status returns its body; a transfer error (a body over
// http_reply_limit among them) returns "".
std::string web_get_once(const std::string& url, bool pin_house, bool native_ca);

// web_get_once with the Windows store; when that body is empty, once more with libcurl's own TLS
// defaults, whose body is the result.
std::string web_get(const std::string& url, bool pin_house);

// web_get that also tells an answer of any status from a failed transfer. A body longer than `limit`
// bytes ends the transfer, which then counts as failed: a hostile server cannot make a worker hold
// more than that.
WebReply web_get_reply(const std::string& url, bool pin_house, size_t limit);
