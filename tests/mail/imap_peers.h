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
inline MailSettings dovecot(const std::string& user = "alice", const std::string& pass = "secret1") {
    route_imap_peers();
    MailSettings s;
    s.imap_host = "localhost";
    s.imap_port = 993;
    s.user = user;
    s.pass = pass;
    return s;
}

// A mailbox of its own for a test that changes mail: qm-* users start empty.
inline MailSettings own_mailbox() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return dovecot(std::string("qm-") + info->name(), "qm-secret");
}

inline std::string scripted_log_path(const std::string& user) {
    std::string name = user;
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

// A mailbox of the test's own with the given folders (INBOX is always there), filled over IMAP.
class OwnMailbox {
public:
    explicit OwnMailbox(const std::vector<std::string>& folders) : settings(own_mailbox()) {
        EXPECT_EQ(imap_open(settings, session), "");
        // start empty also when the peers outlive one run
        std::string reply;
        imap_command(session, "LIST \"\" \"*\"", reply);
        for (const auto& r : split_imap_responses(reply)) {
            std::string name = list_line_mailbox(r.text.substr(0, r.text.find('\n')));
            if (!name.empty() && name != "INBOX") run("DELETE " + quote_mailbox(name));
        }
        run("SELECT \"INBOX\"");
        imap_command(session, "STORE 1:* +FLAGS.SILENT (\\Deleted)", reply);  // refused when already empty
        run("EXPUNGE");
        for (const auto& f : folders) run("CREATE " + quote_mailbox(f));
    }
    void append(const std::string& folder, const std::string& message) {
        run("APPEND " + quote_mailbox(folder) + " {" + std::to_string(message.size()) + "}\r\n" + message);
    }
    std::string run(const std::string& command) {
        std::string reply;
        EXPECT_EQ(imap_command(session, command, reply), "") << command;
        return reply;
    }
    std::vector<uint64_t> uids(const std::string& folder, const std::string& criteria = "ALL") {
        run("SELECT " + quote_mailbox(folder));
        return parse_search_reply(run("UID SEARCH " + criteria));
    }
    uint64_t validity(const std::string& folder) { return uid_validity_of(run("SELECT " + quote_mailbox(folder))); }
    MailSettings settings;
    ImapSession session;
};
