// Stand-ins for the connection-settings snapshot, the Gmail token record, the login options and the
// header helpers that the IMAP session code provides; removed when that code is merged.
#pragma once

#include "core/service_settings.h"

#include <curl/curl.h>

#include <cstdint>
#include <string>

struct MailSettings {
    std::string imap_host;
    int imap_port = 993;
    std::string smtp_host;
    int smtp_port = 465;
    bool tls = true;
    std::string user;
    std::string pass;
    std::string access_token;
};

struct OAuthToken {
    std::string user;
    std::string access_token;
    std::string refresh_token;
    int64_t expires_at = 0;
};

inline void apply_login_options(CURL* curl, const MailSettings& s) {
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (!tls_test_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, tls_test_ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, s.user.c_str());
    if (!s.access_token.empty()) {
        curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, s.access_token.c_str());
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
    } else {
        curl_easy_setopt(curl, CURLOPT_PASSWORD, s.pass.c_str());
    }
    if (s.tls) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    }
}

inline std::string flatten_header_value(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    size_t a = out.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = out.find_last_not_of(' ');
    return out.substr(a, b - a + 1);
}

inline std::string bare_address(const std::string& value) {
    std::string out = value;
    size_t lt = value.find('<'), gt = value.find('>');
    if (lt != std::string::npos && gt != std::string::npos && lt < gt) out = value.substr(lt + 1, gt - lt - 1);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
