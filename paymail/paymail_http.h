// The one HTTPS GET that every paymail and house lookup goes through, and the URL pieces those
// lookups build from outside text. Any thread; nothing is shared between calls.
#pragma once

#include <cstddef>
#include <string>

// A paymail or house answer longer than this ends the transfer as failed: capability documents and
// destination replies are small, and a hostile host must not make a worker hold megabytes.
inline size_t paymail_reply_limit = size_t{1} << 20;

// One GET with a 12-second total time-out. True for a 2xx answer. Otherwise false with "curl init
// failed", libcurl's text for a transfer error (a reply over paymail_reply_limit among them) or
// "HTTP <code>" (the body keeps what the server sent). Redirects are followed to https addresses
// only. The house host is pinned (pin_house_host). Only a URL whose host is exactly "127.0.0.1" or
// "localhost" skips TLS verification, and such a request follows no redirect, so an unverified answer
// can never send it on to another host. Body and error are emptied first.
bool paymail_http_get(const std::string& url, std::string& body, std::string& error);
// The same with its own reply cap (a body longer than `limit` fails the transfer); with `follow`
// false no redirect is followed (the answer is then the redirect itself, not 2xx).
bool paymail_http_get_capped(const std::string& url, size_t limit, bool follow, std::string& body, std::string& error);

// True when the URL begins "https://127.0.0.1" or "https://localhost" and the host ends there.
bool is_loopback_https_url(const std::string& url);

// The text as one URL path segment: ASCII letters, digits, "-", ".", "_", "~", "+" and "@" stay, every
// other byte becomes %XX.
std::string url_path_segment(const std::string& text);
