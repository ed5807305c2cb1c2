// Keeping a copy of a sent letter: the very message text that SMTP delivered is appended to the
// mailbox's Sent folder, marked \Seen, and the new UID is read from APPENDUID when the server gives
// it. Runs on the e-mail send worker's thread with its own settings copy and session; no lock.
#pragma once

#include "mail/pending_shared.h"

#include <curl/curl.h>

#include <cstdint>
#include <string>

// The budget of one APPEND exchange, command to tagged reply, upload included.
constexpr uint64_t append_budget_ms = 40000;

// Milliseconds of the monotonic clock, the start mark of a budget.
uint64_t monotonic_ms();

// Sends every byte of `data` on a connect-only handle. "" when all went; "The mailbox took too long."
// past the budget counted from `start_ms`; "The mailbox closed the connection." when nothing moves;
// else libcurl's words.
std::string imap_send_all(CURL* handle, const std::string& data, uint64_t start_ms);

// The UID of an "APPENDUID <validity> <uid>" response code in a tagged line; "" when there is none.
std::string parse_appenduid(const std::string& line);
