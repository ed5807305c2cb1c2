// Mailboxes of the body-fetch, attachment and Sent-copy tests: Dovecot's user dora holds the crafted
// letters of tests/peers/crafted_letters.py (UIDs 1 to 9 in that file's order) and a Sent folder;
// `nowhere` names a port nobody listens on, for checks that must fail before any connection.
#pragma once

#include "imap_peers.h"

#include "core/text_helpers.h"

#include <cstdlib>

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

// LOCALAPPDATA pointed into the peers' folder for one test, so saved files stay in the build tree.
struct AppDataScope {
    explicit AppDataScope(const std::string& value) { set(value.c_str()); }
    ~AppDataScope() { set(""); }
    static void set(const char* value) {
#ifdef _WIN32
        _wputenv_s(L"LOCALAPPDATA", from_utf8(value).c_str());
#else
        setenv("LOCALAPPDATA", value, 1);
#endif
    }
};
