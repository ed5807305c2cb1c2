// Keeping a copy of a sent letter: the very message text that SMTP delivered is appended to the
// mailbox's Sent folder, marked \Seen, and the new UID is read from APPENDUID when the server gives
// it. Runs on the e-mail send worker's thread with its own settings copy and session; no lock.
#pragma once

#include "mail/imap_session.h"
#include "mail/mail_settings.h"

#include <curl/curl.h>

#include <cstdint>
#include <string>

// One APPEND of `message` into `folder` with the \Seen flag on an open session, within the stall
// limit of imap_command (the message waits for the server's "+"). "" when the status word after the
// tag is OK, with the APPENDUID's UID in `uid` when given (empty when the server names none); else
// the tagged line (at most 180 bytes) or the session's sentences. After a refusal the session stays
// usable; a time-out or a closed connection ends it, as for every command.
std::string imap_append(ImapSession& session, const std::string& folder, const std::string& message,
                        std::string* uid);

// Opens a session, finds the Sent folder and appends `message` there. "" on success; "The letter was
// empty.", "This mailbox has no Sent folder.", the session's sentences, or imap_append's.
std::string append_sent_copy(const MailSettings& settings, const std::string& message, std::string* uid,
                             ImapOutcome* outcome = nullptr);

// The UID of an "APPENDUID <validity> <uid>" response code in a tagged line; "" when there is none.
std::string parse_appenduid(const std::string& line);
