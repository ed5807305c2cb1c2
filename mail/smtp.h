// SMTP submission through libcurl: every letter and held reply leaves through smtp_send. Runs on
// worker threads on the caller's own MailSettings copy; no shared state, no lock. Each call owns its
// handle and recipient list; nothing is reused between calls.
#pragma once

#include "mail/mail_settings.h"

#include <curl/curl.h>

#include <cstdint>
#include <string>

// The state of one upload: the caller's message (not copied) and the bytes handed over so far.
struct UploadCursor {
    const std::string* message = nullptr;
    uint64_t sent = 0;
};

// "smtps://host:port" for TLS on port 465 (implicit TLS), else "smtp://host:port" (STARTTLS is then
// required when TLS is on; plain SMTP when it is off).
std::string smtp_url(const MailSettings& settings);

// Appends the envelope address of every piece of `text` to `list` (a new list when null): pieces end
// at ',', ';', CR and LF (not inside double quotes), blanks and tabs are trimmed, and a piece written
// as "Name <a@b>" gives a@b. Called first with the To list, then with the Cc list.
void build_rcpt_list(curl_slist*& list, const std::string& text);

// libcurl's read function: copies the next bytes of the cursor's message; 0 at its end.
size_t smtp_read_callback(char* buffer, size_t size, size_t count, void* cursor);

inline const char* const kSmtpTookTooLong = "The outgoing mail server took too long to answer.";

// The limits every SMTP handle gets: connect 12 s, then no total but a stall limit (smtp_stall_limit_s,
// 40 s, in mail/mail_test_hooks.h) for both the upload and each server reply. With `server_lines` the
// server's reply lines (EHLO included, at most 16 kB) are appended there.
void apply_smtp_limits(CURL* curl, std::string* server_lines);

// The sentence for a failed SMTP transfer: kSmtpTookTooLong for a time-out, else libcurl's error
// buffer (or its code's text when the buffer is empty).
std::string smtp_failure_text(CURLcode rc, const char* error);

// The SIZE limit an EHLO reply announces ("250-SIZE 10240000"); 0 when it announces none.
uint64_t announced_size_limit(const std::string& server_lines);

// "The letter is N bytes; this mail server takes at most M bytes. Nothing was sent." when a limit
// is set (not 0) and the letter exceeds it; else "".
std::string too_large_sentence(uint64_t letter_bytes, uint64_t limit_bytes);

// Submits `message` (complete, CR LF line ends, sent byte for byte) to every address of `to` and `cc`
// from "<user>", with XOAUTH2 when an access token is set, else the password. Limits as apply_smtp_limits.
// "" when the server took it, else a sentence: the settings checks' own, too_large_sentence when the
// server announced a SIZE the letter exceeds, else smtp_failure_text.
std::string smtp_send(const MailSettings& settings, const std::string& to, const std::string& message,
                      const std::string& cc);
