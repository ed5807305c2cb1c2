#include "mail/sent_copy.h"

#include <chrono>
#include <thread>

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
