/*
 * Appends a sent letter to the mailbox's Sent folder and reads the new UID from the server's
 * answer. append_sent_copy opens the session, looks up the folder and hands both to imap_append,
 * whose reply goes through parse_appenduid. Errors travel back as text, and an empty string means
 * success.
 */
#include "mail/sent_copy.h"

#include "mail/imap_folders.h"

std::string parse_appenduid(const std::string& line) {
    size_t at = line.find("APPENDUID ");
    if (at == std::string::npos) return {};
    // Skips the ten characters of "APPENDUID ". From "[APPENDUID 385 3955] done" the first loop
    // passes 385, the blank is stepped over, and 3955 is returned.
    size_t pos = at + 10;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    if (pos >= line.size() || line[pos] != ' ') return {};
    size_t start = ++pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    return line.substr(start, pos - start);
}

std::string imap_append(ImapSession& session, const std::string& folder, const std::string& message, std::string* uid) {
    if (uid) uid->clear();
    // One command with the message as its synchronising literal: imap_command waits for the "+"
    // before sending it, takes a tagged answer that comes instead, and reads the status word.
    std::string reply;
    std::string err = imap_command(
        session, "APPEND " + quote_mailbox(folder) + " (\\Seen) {" + std::to_string(message.size()) + "}\r\n" + message,
        reply);
    if (err.empty() && uid) {
        // Reading starts at the last place the tag occurs, so an APPENDUID in earlier lines is not
        // taken; without the tag the whole reply is searched.
        std::string tag = "pn" + std::to_string(session.tag_counter) + " ";
        size_t at = reply.rfind(tag);
        *uid = parse_appenduid(at == std::string::npos ? reply : reply.substr(at));
    }
    return err;
}

std::string append_sent_copy(const MailSettings& settings, const std::string& message, std::string* uid,
                             ImapOutcome* outcome) {
    if (outcome) *outcome = ImapOutcome::ok;
    if (uid) uid->clear();
    if (message.empty()) return "The letter was empty.";
    ImapSession session;
    SessionOutcome report(session, outcome);
    std::string err = imap_open(settings, session);
    if (err.size()) return err;
    std::string folder = find_sent_folder(session, &err);
    // The search error is tested first, so a failed lookup is not reported as a missing folder.
    if (err.empty()) err = folder.empty() ? "This mailbox has no Sent folder." : imap_append(session, folder, message, uid);
    close_imap_session(session);
    return err;
}
