#include "mail/oauth.h"

#include "core/core_test_hooks.h"
#include "core/service_settings.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <ctime>

namespace {

size_t append_reply(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Google's own words from an error reply, or "" when there are none to show.
std::string google_error_text(const std::string& reply) {
    try {
        nlohmann::json j = nlohmann::json::parse(reply);
        if (!j.is_object()) return {};
        std::string text = j.value("error", std::string());
        if (j.contains("error_description")) text = j["error_description"].get<std::string>();
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string percent_encode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string oauth_post_form(const std::string& url, const std::string& body, std::string& reply) {
    reply.clear();
    CURL* curl = curl_easy_init();
    if (!curl) return "Mail library failed to start.";
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (!tls_test_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, tls_test_ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_reply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 12L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 25L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kMailUserAgent);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
    if (status >= 200 && status <= 299) return {};
    std::string text = google_error_text(reply);
    return text.empty() ? "Google refused the sign-in." : text;
}

bool read_token_reply(const std::string& reply, OAuthToken& token) {
    try {
        nlohmann::json j = nlohmann::json::parse(reply);
        if (!j.is_object()) return false;
        token.access_token = j.value("access_token", std::string());
        if (j.contains("refresh_token") && j["refresh_token"].is_string())
            token.refresh_token = j["refresh_token"].get<std::string>();
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        if (!j.contains("expires_in")) {
            token.expires_at = now + 3600;
        } else {
            // a hostile reply must not overflow the expiry: keep the lifetime within a century
            const double limit = 3.2e9;
            const nlohmann::json& e = j["expires_in"];
            double seconds = 0;
            if (e.is_number_unsigned()) seconds = static_cast<double>(e.get<uint64_t>());
            else if (e.is_number_integer()) seconds = static_cast<double>(e.get<int64_t>());
            else if (e.is_number_float()) seconds = e.get<double>();
            else if (e.is_boolean()) seconds = e.get<bool>() ? 1 : 0;
            else return false;
            if (!(seconds < limit)) seconds = limit;
            if (!(seconds > -limit)) seconds = -limit;
            token.expires_at = now + static_cast<int64_t>(seconds);
        }
        return !token.access_token.empty();
    } catch (const std::exception&) {
        return false;
    }
}

std::string refresh_gmail_token(const std::string& client_id, const std::string& client_secret, OAuthToken& token) {
    if (token.refresh_token.empty() || client_id.empty()) return "Use Gmail login again.";
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (!token.access_token.empty() && token.expires_at > now + 60) return {};
    std::string body = "refresh_token=" + percent_encode(token.refresh_token) +
                       "&client_id=" + percent_encode(client_id) + "&grant_type=refresh_token";
    if (!client_secret.empty()) body += "&client_secret=" + percent_encode(client_secret);
    std::string reply;
    std::string err = oauth_post_form(google_token_url, body, reply);
    if (!err.empty()) return err;
    if (!read_token_reply(reply, token)) return "Google did not refresh the sign-in.";
    return {};
}
