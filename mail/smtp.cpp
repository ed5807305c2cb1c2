/*
 * Submits one letter per call through a fresh libcurl handle. smtp_send checks the settings,
 * builds the recipient list, and lets libcurl pull the message through smtp_read_callback while
 * keep_server_lines collects the server's replies. Those replies matter only after a failure, when
 * announced_size_limit searches them for a size limit that explains the refusal better than
 * libcurl's own text.
 */
#include "mail/smtp.h"

#include "mail/compose.h"
#include "mail/imap_session.h"

#include "mail/mail_test_hooks.h"

#include <cstring>

namespace {

// The server's own lines as libcurl hands them over (the EHLO reply among them), kept to a few kB.
int keep_server_lines(CURL*, curl_infotype type, char* data, size_t size, void* kept) {
    auto* lines = static_cast<std::string*>(kept);
    // Only received protocol lines are kept, so neither the login nor the letter that goes out is
    // copied here. The size is tested before the append, so the last piece may carry the text past
    // 16384.
    if (type == CURLINFO_HEADER_IN && lines->size() < 16384) lines->append(data, size);
    return 0;
}

}  // namespace

void apply_smtp_limits(CURL* curl, std::string* server_lines) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 12L);
    // no total: a large letter on a slow uplink takes as long as its bytes keep moving
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit of 1 byte per second this ends a transfer that stays slower for the
    // whole period, and libcurl reports it as a time-out. The option below covers the wait for a
    // server reply.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, smtp_stall_limit_s);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, smtp_stall_limit_s);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe on worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kMailUserAgent);
    if (server_lines) {
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, keep_server_lines);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, server_lines);
        // libcurl calls the debug function only while verbose is on, so without this line
        // server_lines would stay empty.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    }
}

std::string smtp_failure_text(CURLcode rc, const char* error) {
    if (rc == CURLE_OPERATION_TIMEDOUT) return kSmtpTookTooLong;
    // The buffer must start with a zero byte, as smtp_send sets it, because libcurl may fail
    // without writing any text to it.
    return error && error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
}

uint64_t announced_size_limit(const std::string& server_lines) {
    // "250-SIZE 10240000" or "250 SIZE 10240000"; a SIZE without a number (or 0) sets no limit
    size_t line = 0;
    while (line < server_lines.size()) {
        size_t end = server_lines.find('\n', line);
        // The last line may come without a line feed; it then runs to the end of the text, and the
        // step past it ends the loop.
        if (end == std::string::npos) end = server_lines.size();
        std::string text = server_lines.substr(line, end - line);
        line = end + 1;
        // The minimum of 9 characters also keeps the reads at positions 3 and 8 below inside the
        // line.
        if (text.size() < 9 || text.compare(0, 3, "250") != 0 || (text[3] != '-' && text[3] != ' ')) continue;
        std::string keyword = text.substr(4, 4);
        for (char& c : keyword) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        // Position 8 must be a blank, so a longer keyword that begins with SIZE does not match. In
        // "250-SIZE 10240000" the keyword fills positions 4 to 7 and the digits start at 9.
        if (keyword != "SIZE" || (text.size() > 8 && text[8] != ' ')) continue;
        // The loop stops taking digits once n reaches a tenth of the largest value, so n cannot
        // overflow. The first matching line decides, even when it gives 0.
        uint64_t n = 0;
        size_t i = 9;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < UINT64_MAX / 10) n = n * 10 + (text[i++] - '0');
        return n;
    }
    return 0;
}

std::string too_large_sentence(uint64_t letter_bytes, uint64_t limit_bytes) {
    // A letter of exactly the limit still fits: with a limit of 10240000, the sentence appears
    // from 10240001 bytes on.
    if (limit_bytes == 0 || letter_bytes <= limit_bytes) return {};
    return "The letter is " + std::to_string(letter_bytes) + " bytes; this mail server takes at most " +
           std::to_string(limit_bytes) + " bytes. Nothing was sent.";
}

std::string smtp_url(const MailSettings& settings) {
    bool implicit_tls = settings.tls && settings.smtp_port == 465;
    return std::string(implicit_tls ? "smtps://" : "smtp://") + settings.smtp_host + ":" +
           std::to_string(settings.smtp_port);
}

void build_rcpt_list(curl_slist*& list, const std::string& text) {
    // libcurl writes the piece inside "RCPT TO:<...>" as it stands, so a display name must go first
    for (const std::string& piece : split_address_list(text)) {
        std::string address = envelope_address(piece);
        if (address.empty()) continue;
        curl_slist* grown = curl_slist_append(list, address.c_str());
        // curl_slist_append returns null on failure and leaves the old list intact, so the old
        // pointer is kept and the caller can still free it.
        if (grown) list = grown;
    }
}

size_t smtp_read_callback(char* buffer, size_t size, size_t count, void* data) {
    auto* cursor = static_cast<UploadCursor*>(data);
    uint64_t left = cursor->message->size() - cursor->sent;
    // Hands over the smaller of what is left and what the buffer holds. A 40000-byte letter with a
    // 16384-byte buffer goes out as 16384, 16384 and 7232 bytes, then 0, which tells libcurl that
    // the upload is complete.
    size_t n = static_cast<size_t>(left < size * count ? left : size * count);
    if (n) std::memcpy(buffer, cursor->message->data() + cursor->sent, n);
    cursor->sent += n;
    return n;
}

std::string smtp_send(const MailSettings& settings, const std::string& to, const std::string& message,
                      const std::string& cc) {
    if (settings.smtp_host.empty() || settings.user.empty() || (to.empty() && cc.empty()))
        return "Add the mailbox, and who the letter is to.";
    if (settings.access_token.empty() && settings.pass.empty()) return "Add the mailbox password, or use Gmail login.";
    // Without TLS the login would cross the network readable, so only a loopback host is accepted.
    if (!settings.tls && !is_loopback_host(settings.smtp_host)) return kLoginNeedsTls;
    std::string url = smtp_url(settings);
    CURL* curl = curl_easy_init();
    if (!curl) return "Mail library failed to start.";
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* rcpt = nullptr;
    build_rcpt_list(rcpt, to);
    build_rcpt_list(rcpt, cc);
    // Texts that are not empty can still yield no address when every piece is dropped, so the list
    // itself is tested before the transfer.
    if (!rcpt) {
        curl_easy_cleanup(curl);
        return "Add who the letter is to.";
    }
    std::string from = "<" + settings.user + ">";
    // libcurl keeps plain pointers to the cursor, the error buffer, server_lines and the recipient
    // list, so all of them must live until curl_easy_perform has returned.
    UploadCursor cursor{&message, 0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, smtp_read_callback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &cursor);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    std::string server_lines;
    apply_smtp_limits(curl, &server_lines);
    apply_login_options(curl, settings);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return {};
    // libcurl declares the size in MAIL FROM, so a server that announced a smaller limit refused it there
    std::string too_large = too_large_sentence(message.size(), announced_size_limit(server_lines));
    if (!too_large.empty()) return too_large;
    return smtp_failure_text(rc, error);
}
