// Keeping a copy of a sent letter: the very message text that SMTP delivered is appended to the
// mailbox's Sent folder, marked \Seen, and the new UID is read from APPENDUID when the server gives
// it. Runs on the e-mail send worker's thread with its own settings copy and session; no lock.
#pragma once

#include "mail/imap_session.h"
#include "mail/mail_settings.h"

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

// One APPEND of `message` into `folder` with the \Seen flag on an open session, within one 40-second
// budget (the message waits for the server's "+"). "" on a tagged OK, with the APPENDUID's UID in
// `uid` when given (empty when the server names none); else the tagged line (at most 180 bytes) or
// the sentences of imap_send_all. The session stays usable: tag counter advanced, later bytes kept.
std::string imap_append(ImapSession& session, const std::string& folder, const std::string& message,
                        std::string* uid);

// Opens a session, finds the Sent folder and appends `message` there. "" on success; "The letter was
// empty.", "This mailbox has no Sent folder.", the session's sentences, or imap_append's.
std::string append_sent_copy(const MailSettings& settings, const std::string& message, std::string* uid);

// The UID of an "APPENDUID <validity> <uid>" response code in a tagged line; "" when there is none.
std::string parse_appenduid(const std::string& line);
