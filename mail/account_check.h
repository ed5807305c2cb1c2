// Trying a mailbox before it is stored, and the outgoing login probe that the e-mail send worker
// runs before it pays anything. Worker threads, own MailSettings copy, no shared state, no lock.
#pragma once

#include "mail/mail_settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

// libcurl's read function of the probe: stops the transfer the first time message bytes are due.
size_t abort_read_callback(char* buffer, size_t size, size_t count, void* data);

// Signs in to the SMTP server and passes MAIL FROM and RCPT TO (the user to itself) without sending
// a message. "" when the server took them; "Add the outgoing host." for an empty host; else
// smtp_failure_text. Limits as apply_smtp_limits. With `size_limit` the SIZE the server announced
// lands there (0 for none).
std::string smtp_login_check(const MailSettings& settings, uint64_t* size_limit = nullptr);

// The incoming half of the check's sentence from a STATUS reply: "Inbox has N letter(s)", or
// "Inbox signed in" when the reply names no count.
std::string inbox_count_text(const std::string& reply);

// The check of a mailbox: whether the IMAP sign-in passed (the SMTP probe runs only then), and the
// sentence for the user.
struct MailAccountCheck {
    bool signed_in = false;
    std::string text;
};
// Signs in to IMAP (STATUS INBOX) and then probes SMTP. `text` begins "Incoming: " exactly when the
// IMAP sign-in failed.
MailAccountCheck check_mail_account(const MailSettings& settings);
// The sentence of check_mail_account alone.
std::string test_mail_account(const MailSettings& settings);
