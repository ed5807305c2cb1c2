// The process's kept HTTP handles, so requests to one host ride on a few kept connections instead
// of a new TCP and TLS set-up each. libcurl keeps a handle's connections in that handle, and a handle
// runs on one thread at a time; so a request borrows an idle handle that last served its origin
// (scheme, host and port), and gives it back afterwards. Every handle also shares one TLS-session
// cache (a libcurl share object, locked for threads), so a new connection resumes a session. Any
// thread. A handle left idle for kHttpIdleLimit or longer is closed, with its connections, the next
// time any handle is borrowed or returned; no thread of its own watches them.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

inline constexpr std::chrono::seconds kHttpIdleLimit{60};

// The share object of the TLS-session cache; made on first use.
CURLSH* http_share();

// An idle handle that last served `origin`, or a new one (null when libcurl cannot make one). Its
// options are libcurl's defaults; its connections, TLS sessions and DNS entries are kept.
CURL* borrow_http_handle(const std::string& origin);

// Takes the handle back for `origin`. Beyond the idle handles kept per origin it is closed.
void return_http_handle(const std::string& origin, CURL* handle);

// Closes every idle handle now, for an end of the process that tears libcurl down; handles on loan
// are not touched and come back as usual.
void close_idle_http_handles();
