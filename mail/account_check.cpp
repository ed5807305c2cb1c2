/*
 * Tries a mailbox's logins without sending a letter. check_mail_account asks IMAP for the inbox
 * count first and runs smtp_login_check only if that worked, then joins both results into one
 * sentence. The SMTP probe starts a real upload whose read callback aborts it, so an abort counts
 * as success.
 */
#include "mail/account_check.h"

#include "mail/imap_session.h"
#include "mail/smtp.h"

#include <curl/curl.h>

#include <algorithm>

size_t abort_read_callback(char*, size_t, size_t, void*) {
    return CURL_READFUNC_ABORT;
}

std::string smtp_login_check(const MailSettings& settings, uint64_t* size_limit) {
    // Zeroed before the early returns, so a probe that never connects reports no limit.
    if (size_limit) *size_limit = 0;
    if (settings.smtp_host.empty()) return "Add the outgoing host.";
    // Without TLS the login is tried only against this machine itself.
    if (!settings.tls && !is_loopback_host(settings.smtp_host)) return kLoginNeedsTls;
    std::string url = smtp_url(settings);
    CURL* curl = curl_easy_init();
    if (!curl) return "Mail library failed to start.";
    char error[CURL_ERROR_SIZE] = {};
    // libcurl keeps the pointer to this list without copying it, so it is freed only after the
    // transfer.
    curl_slist* rcpt = curl_slist_append(nullptr, settings.user.c_str());
    std::string from = "<" + settings.user + ">";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // Upload mode makes libcurl go through MAIL FROM and RCPT TO and then ask the callback for the
    // message.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, abort_read_callback);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    std::string server_lines;
    apply_smtp_limits(curl, &server_lines);
    apply_login_options(curl, settings);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (size_limit) *size_limit = announced_size_limit(server_lines);
    // 42: login, MAIL FROM and RCPT TO passed and the transfer stopped where the message was due
    if (rc == CURLE_OK || rc == CURLE_ABORTED_BY_CALLBACK) return {};
    return smtp_failure_text(rc, error);
}

// "(MESSAGES 12)" gives "Inbox has 12 letters". The count stays text, so a long one cannot
// overflow.
std::string inbox_count_text(const std::string& reply) {
    size_t at = reply.size() >= 8 ? reply.find("MESSAGES") : std::string::npos;
    if (at == std::string::npos) return "Inbox signed in";
    size_t pos = at + 8;
    while (pos < reply.size() && (reply[pos] == ' ' || reply[pos] == '(')) ++pos;
    size_t end = pos;
    while (end < reply.size() && reply[end] >= '0' && reply[end] <= '9') ++end;
    if (end == pos) return "Inbox signed in";
    std::string count = reply.substr(pos, end - pos);
    // Drops leading zeros but keeps the last digit: "007" becomes "7" and "000" becomes "0".
    count.erase(0, std::min(count.find_first_not_of('0'), count.size() - 1));
    return "Inbox has " + count + (count == "1" ? " letter" : " letters");
}

MailAccountCheck check_mail_account(const MailSettings& settings) {
    std::string reply;
    std::string err = imap_request(settings, "STATUS INBOX (MESSAGES)", reply);
    if (err.size()) return {false, "Incoming: " + err};
    std::string incoming = inbox_count_text(reply);
    std::string outgoing = smtp_login_check(settings);
    // signed_in stays true here, since it speaks for IMAP alone.
    if (outgoing.size()) return {true, incoming + ". Outgoing: " + outgoing};
    return {true, "Signed in. " + incoming + ". Outgoing server accepted the login."};
}

std::string test_mail_account(const MailSettings& settings) { return check_mail_account(settings).text; }
