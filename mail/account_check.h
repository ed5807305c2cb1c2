// Trying a mailbox before it is stored, and the outgoing login probe that the e-mail send worker
// runs before it pays anything. Worker threads, own MailSettings copy, no shared state, no lock.
#pragma once

#include "mail/pending_shared.h"

#include <cstddef>
#include <string>

// libcurl's read function of the probe: stops the transfer the first time message bytes are due.
size_t abort_read_callback(char* buffer, size_t size, size_t count, void* data);

// Signs in to the SMTP server and passes MAIL FROM and RCPT TO (the user to itself) without sending
// a message. "" when the server took them; "Add the outgoing host." for an empty host; else
// libcurl's words. Bounded by 25 s (connect 12 s).
std::string smtp_login_check(const MailSettings& settings);
