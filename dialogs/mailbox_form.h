// The rules of the mailbox form: which address is a Gmail one and what it fills in, how the port
// fields read, what a typed host may hold, when a login may travel without TLS, and when a saved
// password may stand in for an empty password field. Pure functions; any thread.
#pragma once

#include "mail/mail_settings.h"

#include <optional>
#include <string>
#include <vector>

// Gmail's own IMAP and SMTP hosts, filled in for a Gmail address (the domain is gmail_domain,
// mail/imap_search.h). Configuration values; read without a lock.
inline std::string gmail_imap_host = "imap.gmail.com";
inline std::string gmail_smtp_host = "smtp.gmail.com";

// Lower-cased and trimmed of spaces and tabs, the text after the last "@" is gmail_domain; false for
// an empty text or one without "@".
bool is_gmail_address(const std::string& address);

// What a Gmail address puts into the form: both hosts, "993" and "465", TLS ticked.
struct MailboxPresets {
    std::string imap_host, imap_port, smtp_host, smtp_port;
    bool tls = true;
};
MailboxPresets gmail_presets();

// A port field: text that is not a decimal number, or a number below 1, gives `fallback` (993 or
// 465); 1 to 65535 give that number; a larger number gives nullopt (refused).
std::optional<int> port_from_field(const std::string& text, int fallback);

// What the form holds, as typed.
struct MailboxFields {
    std::string user, pass, imap_host, imap_port, smtp_host, smtp_port;
    bool tls = true;
};

// Reads the form into `out` (hosts trimmed of spaces and tabs at both ends, ports by
// port_from_field, user and password as typed). Answers "" when it may be used, else the sentence
// that refuses it: a port above 65535, or a host with a space or tab inside it.
std::string read_mailbox_fields(const MailboxFields& fields, MailSettings& out);


// One saved login: the mailbox user and the two hosts its password was saved with.
struct SavedLogin {
    std::string user, imap_host, smtp_host, pass;
};

// What fills an empty password field. `pass` is the saved password of `typed_user` (case-blind)
// when it was saved with these same hosts (case-blind, trimmed): the current login first, else the
// last matching entry of `saved`. `ask_again` is true when a password is saved for that user but
// with other hosts: the user must type it for the new hosts.
struct PasswordChoice {
    std::string pass;
    bool ask_again = false;
};
PasswordChoice reusable_password(const std::string& typed_user, const std::string& imap_host,
                                 const std::string& smtp_host, const SavedLogin& current,
                                 const std::vector<SavedLogin>& saved);
// The sentence of `ask_again`.
inline constexpr char kRetypePassword[] = "Type the password: the saved one belongs to other hosts.";
