// Mailboxes of the body-fetch, attachment and Sent-copy tests: Dovecot's user dora holds the crafted
// letters of tests/peers/crafted_letters.py (UIDs 1 to 9 in that file's order) and a Sent folder;
// `nowhere` names a port nobody listens on, for checks that must fail before any connection.
#pragma once

#include "imap_peers.h"

inline MailSettings crafted_mailbox() {
    return dovecot("dora", "secret4");
}

inline MailSettings nowhere() {
    MailSettings s;
    s.imap_host = "127.0.0.1";
    s.imap_port = 1;
    s.user = "x";
    s.pass = "y";
    return s;
}
