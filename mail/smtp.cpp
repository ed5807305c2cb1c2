#include "mail/smtp.h"

#include "mail/compose.h"
#include "mail/imap_session.h"

#include <cstring>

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
        if (grown) list = grown;
    }
}

size_t smtp_read_callback(char* buffer, size_t size, size_t count, void* data) {
    auto* cursor = static_cast<UploadCursor*>(data);
    uint64_t left = cursor->message->size() - cursor->sent;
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
    if (!settings.tls && !is_loopback_host(settings.smtp_host)) return kLoginNeedsTls;
    std::string url = smtp_url(settings);
    CURL* curl = curl_easy_init();
    if (!curl) return "Mail library failed to start.";
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* rcpt = nullptr;
    build_rcpt_list(rcpt, to);
    build_rcpt_list(rcpt, cc);
    if (!rcpt) {
        curl_easy_cleanup(curl);
        return "Add who the letter is to.";
    }
    std::string from = "<" + settings.user + ">";
    UploadCursor cursor{&message, 0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, smtp_read_callback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &cursor);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 12L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 40L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kMailUserAgent);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    apply_login_options(curl, settings);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return {};
    return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
}
