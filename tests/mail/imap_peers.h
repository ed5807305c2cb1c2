// Settings that reach the loopback IMAP peers of the test run, and the scripted peer's command log.
#pragma once

#include "mail/imap_folders.h"
#include "mail/imap_session.h"
#include "mail/mail_test_hooks.h"
#include "support/test_peers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Port 993 keeps the implicit-TLS rule of the session; the route sends it to the loopback peer.
inline void route_imap_peers() {
    const TestPeers& p = test_peers();
    imap_test_connect_to = {"localhost:993:127.0.0.1:" + std::to_string(p.imaps_port),
                            "imap.quillet.test:993:127.0.0.1:" + std::to_string(p.scripted_imap_port)};
}

// Dovecot over implicit TLS.
inline MailSettings dovecot(const std::string& login = "alice", const std::string& password = "secret1") {
    route_imap_peers();
    MailSettings s;
    s.imap_host = "localhost";
    s.imap_port = 993;
    s.user = login;
    s.pass = password;
    return s;
}

// A mailbox of its own for a test that changes mail: qm-* users start empty.
inline MailSettings own_mailbox() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return dovecot(std::string("qm-") + info->name(), "qm-secret");
}

inline std::string scripted_log_path(const std::string& login) {
    std::string name = login;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '.' && c != '_' && c != '-') c = '_';
    return test_peers().dir + "/imap-log/" + name + ".log";
}

// The commands the scripted peer got from `settings.user`, one per entry (tag cut off).
inline std::vector<std::string> scripted_log(const MailSettings& settings) {
    std::ifstream in(scripted_log_path(settings.user), std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The scripted peer; `scenario` picks its behaviour, the test name keeps the log apart.
inline MailSettings scripted_imap(const std::string& scenario, bool oauth = false) {
    route_imap_peers();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    MailSettings s;
    s.imap_host = "imap.quillet.test";
    s.imap_port = 993;
    s.user = scenario + "+" + info->test_suite_name() + "." + info->name();
    std::remove(scripted_log_path(s.user).c_str());  // a log of an earlier run on the same peers
    if (oauth)
        s.access_token = "any-token";
    else
        s.pass = "pw";
    return s;
}

inline int count_starting(const std::vector<std::string>& log, const std::string& prefix) {
    int n = 0;
    for (const auto& l : log) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

