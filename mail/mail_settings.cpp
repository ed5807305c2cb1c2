/*
 * Builds the settings a mail run works from and stores what the run brings back: a refreshed token
 * and a folder's UIDVALIDITY. Other helpers reduce addresses to a comparable form, flatten header
 * text and decide whether a login may go out without TLS. store_gmail_token locks state_mutex
 * itself; make_mail_settings and the validity functions read or write globals without locking, so
 * their callers must hold it.
 */
#include "mail/mail_settings.h"

#include "core/app_state.h"
#include "core/text_helpers.h"

#include "wallet/wallet_files.h"

#include <mutex>

MailSettings::~MailSettings() {
    wipe_string(pass);
    wipe_string(access_token);
}

std::string bare_address(const std::string& value) {
    size_t lt = value.find('<');
    size_t gt = value.find('>');
    if (lt != std::string::npos && gt != std::string::npos && lt < gt)
        return lower_copy(value.substr(lt + 1, gt - lt - 1));
    return lower_copy(value);
}

std::string normalize_address(const std::string& value) {
    std::string s = bare_address(value);
    size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r' || s[end - 1] == '\n')) --end;
    size_t start = 0;
    while (start < end && (s[start] == ' ' || s[start] == '\t')) ++start;
    s = s.substr(start, end - start);
    if (s.find(' ') == std::string::npos) return s;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t sp = s.find(' ', pos);
        if (sp == std::string::npos) sp = s.size();
        std::string piece = s.substr(pos, sp - pos);
        if (piece.find('@') != std::string::npos) return piece;
        pos = sp + 1;
    }
    return s;
}

bool address_in_list(const std::string& value, const std::vector<std::string>& list) {
    std::string a = normalize_address(value);
    // An empty address matches nothing, even an empty entry. Entries are compared as stored, so
    // they must already be normalized.
    if (a.empty()) return false;
    for (const auto& entry : list)
        if (entry == a) return true;
    return false;
}

std::string flatten_header_value(const std::string& text) {
    std::string s = text;
    for (char& c : s) {
        // The unsigned cast keeps UTF-8 bytes above 127 from looking negative and being blanked. A
        // line break becomes two spaces, so the value can't start a new header line.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = ' ';
    }
    size_t start = s.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    size_t end = s.find_last_not_of(' ');
    return s.substr(start, end - start + 1);
}

MailSettings make_mail_settings() {
    MailSettings s;
    s.imap_host = ::imap_host;
    s.imap_port = ::imap_port > 0 ? ::imap_port : 993;
    s.smtp_host = ::smtp_host;
    s.smtp_port = ::smtp_port > 0 ? ::smtp_port : 465;
    s.tls = ::tls;
    s.user = ::user;
    s.pass = ::pass;
    if (use_gmail) s.access_token = ::access_token;
    return s;
}

void store_gmail_token(const OAuthToken& token) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::string who = lower_copy(token.user);
    if (who.empty()) return;
    // The active account takes the whole token. After a switch, the saved account receives only
    // the refresh token and expiry, and a token for an unknown user is dropped.
    if (lower_copy(::user) == who) {
        ::access_token = token.access_token;
        ::refresh = token.refresh_token;
        ::token_expiry = token.expires_at;
        return;
    }
    for (Account& a : accounts) {
        if (lower_copy(a.user) != who) continue;
        a.refresh = token.refresh_token;
        a.token_expiry = token.expires_at;
        return;
    }
}

uint64_t stored_folder_validity(const std::string& folder) {
    // find is used because indexing the map would add an entry for a folder merely asked about.
    auto it = folder_validity.find(folder.empty() ? "INBOX" : folder);
    return it == folder_validity.end() ? 0 : it->second;
}

bool record_folder_validity(const std::string& folder, uint64_t validity) {
    if (validity == 0) return false;
    uint64_t& stored = folder_validity[folder.empty() ? "INBOX" : folder];
    // Indexing gives a new folder 0, so its first number is no change; 5 followed by 9 is one.
    bool changed = stored != 0 && stored != validity;
    stored = validity;
    return changed;
}

bool is_loopback_host(const std::string& host) {
    std::string h = lower_copy(host);
    if (h == "localhost" || h == "::1" || h == "[::1]") return true;
    // 127.a.b.c with three dotted decimal parts of at most three digits each
    if (h.rfind("127.", 0) != 0) return false;
    int dots = 0, digits = 0;
    for (size_t i = 4; i < h.size(); ++i) {
        if (h[i] == '.') {
            if (digits == 0) return false;
            ++dots, digits = 0;
        } else if (h[i] >= '0' && h[i] <= '9') {
            if (++digits > 3) return false;
        } else {
            return false;
        }
    }
    return dots == 2 && digits > 0;
}

bool login_may_travel(const MailSettings& s) {
    if (s.tls) return true;
    // Without TLS, one host that is set and not loopback is enough to refuse; empty hosts are
    // skipped.
    for (const std::string* h : {&s.imap_host, &s.smtp_host})
        if (!h->empty() && !is_loopback_host(*h)) return false;
    return true;
}
