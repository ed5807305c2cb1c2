/*
 * Trades a Gmail refresh token for a new access token with one blocking form POST.
 * refresh_gmail_token first decides whether the network is needed at all, then sends the form
 * through oauth_post_form and lets read_token_reply write the answer into the caller's token.
 * Errors travel as sentences for the user, an empty string meaning success, so each layer can hand
 * them up unchanged.
 */
#include "mail/oauth.h"

#include "core/service_settings.h"
#include "wallet/http_request.h"

#include <nlohmann/json.hpp>

#include <ctime>

namespace {

// Google's own words from an error reply, or "" when there are none to show.
std::string google_error_text(const std::string& reply) {
    // A field of the wrong type throws just as broken JSON does: {"error":{"code":400}} ends in
    // the catch, and the caller falls back to its own sentence.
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

std::string oauth_post_form(const std::string& url, const std::string& body, std::string& reply) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.cap = oauth_reply_limit;
    request.pin_house = false;
    request.user_agent = kMailUserAgent;
    request.decode_content = false;
    request.connect_seconds = 12;
    request.total_seconds = 25;
    HttpReply answer = http_perform(request);
    // Moved out before any check, because a refused request carries Google's error JSON in its
    // body and google_error_text reads it from here.
    reply = std::move(answer.body);
    if (answer.failure == HttpFailure::timed_out || answer.failure == HttpFailure::stalled) return kGoogleTookTooLong;
    if (answer.failure == HttpFailure::no_handle) return "Mail library failed to start.";
    if (!answer.answered()) return answer.curl_detail;
    if (answer.success()) return {};
    std::string text = google_error_text(reply);
    return text.empty() ? "Google refused the sign-in." : text;
}

bool read_token_reply(const std::string& reply, OAuthToken& token) {
    try {
        nlohmann::json j = nlohmann::json::parse(reply);
        if (!j.is_object()) return false;
        token.access_token = j.value("access_token", std::string());
        // Left alone when the reply brings none, since the next refresh still needs the old one.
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
            // Clamped before the cast, as converting a double beyond the int64_t range is
            // undefined: 1e300 becomes 3.2e9 seconds. Written as negations so that a NaN would be
            // replaced too.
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
    // The margin keeps a token from running out during the work that follows: with 61 seconds left
    // it is kept, with 60 it is refreshed.
    if (!token.access_token.empty() && token.expires_at > now + 60) return {};
    // Each value is percent-encoded, because a raw '&', '=' or '+' in it would change how the form
    // is split or read.
    std::string body = "refresh_token=" + percent_encode(token.refresh_token) +
                       "&client_id=" + percent_encode(client_id) + "&grant_type=refresh_token";
    if (!client_secret.empty()) body += "&client_secret=" + percent_encode(client_secret);
    std::string reply;
    std::string err = oauth_post_form(google_token_url, body, reply);
    if (!err.empty()) return err;
    if (!read_token_reply(reply, token)) return "Google did not refresh the sign-in.";
    return {};
}
