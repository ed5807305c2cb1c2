#include "paymail/avatar_fetch.h"

#include "core/service_settings.h"
#include "paymail/bsvalias.h"
#include "paymail/paymail_http.h"

#include <nlohmann/json.hpp>

void free_avatar_result(PaymailReply* payload) { delete payload; }

std::string avatar_url(const std::string& paymail) {
    size_t at = paymail.rfind('@');
    if (at == std::string::npos || house_host.empty()) return {};
    if (!is_paymail_alias(paymail.substr(0, at)) || !is_paymail_domain(paymail.substr(at + 1))) return {};
    std::string body, error;
    if (!paymail_http_get("https://" + house_host + "/api/bsvalias/public-profile/" + url_path_segment(paymail), body,
                          error))
        return {};
    nlohmann::json profile = nlohmann::json::parse(body, nullptr, false);
    if (!profile.is_object()) return {};
    auto it = profile.find("avatar");
    if (it == profile.end() || !it->is_string()) return {};
    const std::string url = it->get<std::string>();
    const std::string base = "https://" + house_host + "/";
    return url.compare(0, base.size(), base) == 0 ? url : std::string();
}

bool is_avatar_picture(const std::string& b) {
    auto starts = [&](const char* sig, size_t n, size_t at = 0) { return b.size() >= at + n && b.compare(at, n, sig, n) == 0; };
    return starts("\x89PNG\r\n\x1a\n", 8) || starts("\xff\xd8\xff", 3) || starts("GIF87a", 6) || starts("GIF89a", 6) ||
           (starts("RIFF", 4) && starts("WEBP", 4, 8));
}

std::string fetch_avatar_bytes(const std::string& address) {
    // Only the house is asked, also about a paymail on another host: showing a letter row must not
    // reach a host the correspondent chose (the identity's own house paymail is mapped beforehand).
    const std::string url = avatar_url(address);
    if (url.empty()) return {};
    // No redirect either: one could lead anywhere.
    std::string bytes, error;
    if (!paymail_http_get_capped(url, avatar_byte_limit, false, bytes, error) || !is_avatar_picture(bytes)) return {};
    return bytes;
}
