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

// Submits `message` (complete, CR LF line ends, sent byte for byte) to every address of `to` and `cc`
// from "<user>", with XOAUTH2 when an access token is set, else the password. Bounded by 40 s (connect
// 12 s). "" when the server took it, else a sentence: the settings checks' own, or libcurl's words.
std::string smtp_send(const MailSettings& settings, const std::string& to, const std::string& message,
                      const std::string& cc);
