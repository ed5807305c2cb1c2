// A mailbox of the test's own on Dovecot, emptied and filled over IMAP by the test itself.
#pragma once

#include "imap_peers.h"
#include "mail/imap_folder_ops.h"
#include "mail/imap_folders.h"
#include "mail/imap_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A mailbox of the test's own with the given folders (INBOX is always there), filled over IMAP.
class OwnMailbox {
public:
    explicit OwnMailbox(const std::vector<std::string>& folders) : settings(own_mailbox()) {
        EXPECT_EQ(imap_open(settings, session), "");
        // start empty also when the peers outlive one run
        std::string answer;
        imap_command(session, "LIST \"\" \"*\"", answer);
        for (const auto& r : split_imap_responses(answer)) {
            std::string name = list_line_mailbox(r.text.substr(0, r.text.find('\n')));
            if (!name.empty() && name != "INBOX") run("DELETE " + quote_mailbox(name));
        }
        run("SELECT \"INBOX\"");
        imap_command(session, "STORE 1:* +FLAGS.SILENT (\\Deleted)", answer);  // refused when already empty
        run("EXPUNGE");
        for (const auto& f : folders) run("CREATE " + quote_mailbox(f));
    }
    void append(const std::string& folder, const std::string& message) {
        run("APPEND " + quote_mailbox(folder) + " {" + std::to_string(message.size()) + "}\r\n" + message);
    }
    std::string run(const std::string& command) {
        std::string answer;
        EXPECT_EQ(imap_command(session, command, answer), "") << command;
        return answer;
    }
    std::vector<uint64_t> uids(const std::string& folder, const std::string& criteria = "ALL") {
        run("SELECT " + quote_mailbox(folder));
        return parse_search_reply(run("UID SEARCH " + criteria));
    }
    uint64_t validity(const std::string& folder) { return uid_validity_of(run("SELECT " + quote_mailbox(folder))); }
    MailSettings settings;
    ImapSession session;
};
