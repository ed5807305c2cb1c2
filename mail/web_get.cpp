/*
 * Runs the mail side's GETs through the shared HTTP layer. fetch_once fills in the fixed limits,
 * and web_get and web_get_reply call it with the system roots first and without them when the body
 * came back empty.
 */
#include "mail/web_get.h"

#include "mail/mail_settings.h"
#include "wallet/http_request.h"

namespace {

WebReply fetch_once(const std::string& url, bool pin_house, bool native_ca, size_t limit) {
    HttpRequest request;
    request.url = url;
    request.cap = limit;
    request.max_redirects = 3;
    request.pin_house = pin_house;
    request.system_roots = native_ca;
    request.user_agent = kMailUserAgent;
    request.connect_seconds = 10;
    request.total_seconds = 20;
    HttpReply answer = http_perform(request);
    WebReply reply;
    reply.answered = answer.answered();
    reply.status = answer.status;
    // Bytes received before a transfer failed are dropped here.
    if (reply.answered) reply.body = std::move(answer.body);
    return reply;
}

}  // namespace

std::string web_get_once(const std::string& url, bool pin_house, bool native_ca) {
    return fetch_once(url, pin_house, native_ca, http_reply_limit).body;
}

std::string web_get(const std::string& url, bool pin_house) {
    std::string body = web_get_once(url, pin_house, true);
    // An answer with an empty body also leads to the second request, and each request has its own
    // 20-second total.
    if (!body.empty()) return body;
    return web_get_once(url, pin_house, false);
}

WebReply web_get_reply(const std::string& url, bool pin_house, size_t limit) {
    WebReply reply = fetch_once(url, pin_house, true, limit);
    // The second reply replaces the first whole, status included.
    if (!reply.body.empty()) return reply;
    return fetch_once(url, pin_house, false, limit);
}
