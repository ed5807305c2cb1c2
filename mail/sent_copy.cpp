#include "mail/sent_copy.h"

#include "mail/imap_folders.h"

#include <chrono>
#include <thread>
#include <vector>

uint64_t monotonic_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string imap_send_all(CURL* handle, const std::string& data, uint64_t start_ms) {
    size_t pos = 0;
    while (pos < data.size()) {
        if (monotonic_ms() - start_ms > append_budget_ms) return "The mailbox took too long.";
        size_t sent = 0;
        CURLcode rc = curl_easy_send(handle, data.data() + pos, data.size() - pos, &sent);
        if (rc == CURLE_AGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (rc != CURLE_OK) return curl_easy_strerror(rc);
        if (sent == 0) return "The mailbox closed the connection.";
        pos += sent;
    }
    return {};
}

std::string parse_appenduid(const std::string& line) {
    size_t at = line.find("APPENDUID ");
    if (at == std::string::npos) return {};
    size_t pos = at + 10;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    if (pos >= line.size() || line[pos] != ' ') return {};
    size_t start = ++pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    return line.substr(start, pos - start);
}

namespace {

// One receive into `buffer`, within the APPEND's budget.
std::string receive_some(CURL* handle, std::string& buffer, uint64_t start_ms) {
    char chunk[8192];
    while (true) {
        if (monotonic_ms() - start_ms > append_budget_ms) return "The mailbox took too long.";
        size_t n = 0;
        CURLcode rc = curl_easy_recv(handle, chunk, sizeof chunk, &n);
        if (rc == CURLE_AGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (rc != CURLE_OK) return curl_easy_strerror(rc);
        if (n == 0) return "The mailbox closed the connection.";
        buffer.append(chunk, n);
        return {};
    }
}

// Drops everything up to and including the first complete line that starts with "+"; false when
// no such line has arrived yet.
bool take_continuation(std::string& buffer) {
    size_t start = 0;
    while (start < buffer.size()) {
        size_t lf = buffer.find('\n', start);
        if (lf == std::string::npos) return false;
        if (buffer[start] == '+') {
            buffer.erase(0, lf + 1);
            return true;
        }
        start = lf + 1;
    }
    return false;
}

}  // namespace

std::string imap_append(ImapSession& session, const std::string& folder, const std::string& message, std::string* uid) {
    if (uid) uid->clear();
    uint64_t start = monotonic_ms();
    ++session.tag_counter;
    std::string tag = "pn" + std::to_string(session.tag_counter);
    // The command goes in pieces: each synchronising literal it announces (the message's, and the
    // folder name's when that has to be a literal) waits for the server's "+" first.
    std::string head = tag + " APPEND " + quote_mailbox(folder) + " (\\Seen) {" + std::to_string(message.size()) + "}\r\n";
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t at = head.find("}\r\n"); at != std::string::npos; at = head.find("}\r\n", from)) {
        size_t open = head.rfind('{', at);
        pieces.push_back(head.substr(from, at + 3 - from));
        // the literal's own bytes never end a piece, whatever they hold
        std::string length = "0";
        length += head.substr(open + 1, at - open - 1);
        from = at + 3 + static_cast<size_t>(std::stoull(length));
    }
    std::string buffer = std::move(session.buffer);
    session.buffer.clear();
    size_t end = 0;
    bool answered = false;
    std::string err;
    for (const std::string& piece : pieces) {
        err = imap_send_all(session.handle, piece, start);
        if (err.size()) return err;
        while (!(answered = find_tagged_reply(buffer, tag, end)) && !take_continuation(buffer)) {
            err = receive_some(session.handle, buffer, start);
            if (err.size()) return err;
        }
        if (answered) break;
    }
    if (!answered) {
        err = imap_send_all(session.handle, message, start);
        if (err.empty()) err = imap_send_all(session.handle, "\r\n", start);
        if (err.size()) return err;
        while (!find_tagged_reply(buffer, tag, end)) {
            err = receive_some(session.handle, buffer, start);
            if (err.size()) return err;
        }
    }
    std::string reply = buffer.substr(0, end);
    session.buffer = buffer.substr(end);
    size_t at = reply.rfind(tag + " ");
    std::string line = at == std::string::npos ? reply : reply.substr(at);
    if (line.size() > 2 && line.find(" OK") != std::string::npos) {
        if (uid) *uid = parse_appenduid(line);
        return {};
    }
    return line.substr(0, 180);
}

std::string append_sent_copy(const MailSettings& settings, const std::string& message, std::string* uid) {
    if (uid) uid->clear();
    if (message.empty()) return "The letter was empty.";
    ImapSession session;
    std::string err = imap_open(settings, session);
    if (err.size()) return err;
    std::string folder = find_sent_folder(session);
    err = folder.empty() ? "This mailbox has no Sent folder." : imap_append(session, folder, message, uid);
    close_imap_session(session);
    return err;
}
