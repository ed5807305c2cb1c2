// Building outgoing mail: one complete RFC 5322/MIME text for every letter the program sends by SMTP
// (write window, held replies), the random tokens and Date/Message-ID values of outgoing mail, the
// attachment helpers, and the two gates that decide whether a held letter may get a payment request.
// Pure functions of their arguments (random_hex16 and rfc2822_now read the system); any thread, no lock.
#pragma once

#include "core/letter.h"
#include "mail/mail_settings.h"

#include <ctime>
#include <string>
#include <vector>

// One file to attach: the name the recipient sees, its MIME type and its raw bytes.
struct OutgoingFile {
    std::string name;
    std::string type;
    std::string bytes;
};

// 16 lower-case hex characters from 8 bytes of the system's preferred random generator. A failed or
// all-zero draw falls back to a second generator and then to a clock-and-counter hash, so the
// result is never "0000000000000000".
std::string random_hex16();

// Fills `out` with `n` random bytes; false when the generator failed.
using RandomFill = bool (*)(unsigned char* out, size_t n);
// random_hex16 over the given generators (the platform files pass the system's; tests pass their own).
std::string random_hex16_from(RandomFill primary, RandomFill fallback);

// "<" + random_hex16 + "@" + domain + ">", the domain being what follows the first '@' of the address,
// or "pennart" when there is no '@' or nothing behind it.
std::string new_message_id(const std::string& address);

// The current UTC time as "Sun, 07 Jan 2024 09:05:03 +0000".
std::string rfc2822_now();
// The same form for a given time (seconds since 1970, UTC).
std::string rfc2822_date(std::time_t when);

// Base64 in lines of 64 characters, each ended by CR LF; empty input gives "\r\n". The platform's
// encoder (crypt32 on Windows); "" when it fails.
std::string base64_lines(const std::string& bytes);

// MIME type by the lower-cased text after the last '.' of the name; application/octet-stream when
// the extension is unknown or missing.
std::string mime_type_for(const std::string& name);

// "Content-Disposition: attachment; filename=\"...\"" + CR LF. Bytes outside printable ASCII, '"' and
// '\' become '_' in the quoted name; when any was replaced, "; filename*=UTF-8''" follows with the
// name percent-encoded (RFC 5987). An empty name is "attachment".
std::string content_disposition(const std::string& name);

// A header text as it may stand in a header: flattened, then folded at blanks to lines of at most
// 78 characters where the words allow; when it holds a byte above 127, or a word too long for a
// 998-byte line, it is written as RFC 2047 encoded words (UTF-8, Base64), cut on character
// boundaries and folded.
std::string encode_header_text(const std::string& text);

// Splits an address list as typed into its pieces: ',', ';', CR and LF end a piece, except ',' and ';'
// inside double quotes; each piece is trimmed of blanks and tabs, and empty pieces are dropped.
std::vector<std::string> split_address_list(const std::string& list);

// The address an envelope command needs: the text inside the first "<...>" outside a quoted display
// name (trimmed), else the whole piece. Case is kept.
std::string envelope_address(const std::string& piece);

// An address list as typed (pieces separated by ',', ';', CR or LF; commas inside double quotes do
// not separate) as a To or Cc value: pieces trimmed and joined by ", " (folded to a new line before
// an address that would take the line past 78 characters), a non-ASCII display name written as
// encoded words. Empty pieces are dropped.
std::string encode_address_list(const std::string& list);

// Quoted-printable of a text whose line ends are CR LF (hard breaks kept, soft breaks before 76).
std::string encode_quoted_printable(const std::string& text);

// The header lines of a reply (RFC 5322 3.6.4), each ended by CR LF: "In-Reply-To: <parent id>" and
// "References:" with the parent's References (or, when it has none, its single In-Reply-To id) and
// then the parent's id, one per folded line; the oldest but the first are dropped when the line would
// pass 900 bytes. Only "<...>" identifiers are taken from the values. "" when `message_id` holds none.
std::string reply_headers(const std::string& message_id, const std::string& references,
                          const std::string& in_reply_to);

// The whole message: headers From, To, Cc (when not empty), Subject, Date, Message-ID, MIME-Version,
// Content-Type (and Content-Transfer-Encoding for a single part), the extra header lines (complete
// lines each ended by CR LF) and the body; multipart/mixed with one Base64 part per file when files
// are given. Line ends of the body become CR LF; a body with a line too long for SMTP (over 998
// bytes) or with bytes above 127 goes as quoted-printable, any other as 7bit. A From holding bytes
// above 127 keeps its address raw (SMTPUTF8) and encodes only a display name. "" when a file cannot be encoded.
std::string compose_message(const std::string& from, const std::string& to, const std::string& subject,
                            const std::string& message_id, const std::string& extra_headers,
                            const std::string& body, const std::string& cc,
                            const std::vector<OutgoingFile>* files);

// Whether a held letter may get the payment request: a plausible single sender address that is not
// the user, no mailer-daemon or no-reply sender, not auto-submitted, not a list or bulk letter.
bool may_auto_reply(const Letter& letter, const std::string& user);
// may_auto_reply and the letter's Authentication-Results has a dmarc=pass result for the From
// domain, read by sender_authenticated (mail/sender_auth.h) (the automatic reply).
bool may_auto_reply_dmarc(const Letter& letter, const std::string& user);
