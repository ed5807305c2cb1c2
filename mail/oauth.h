// Gmail sign-in refresh: a fresh OAuth access token from Google's token endpoint (the setting
// google_token_url) with the refresh-token grant. Runs on worker threads on the caller's own
// OAuthToken copy; no shared state, no lock. Writing the token back into the account is the
// caller's step, under state_mutex.
#pragma once

#include "mail/mail_settings.h"
#include "wallet/http_request.h"  // percent_encode, for the form values

#include <string>

// "" when the token has more than 60 seconds left or was refreshed (access token, expiry and, when
// Google sent one, the refresh token updated in place); else "Use Gmail login again." (no refresh
// token or client id), libcurl's words, Google's error description or code, "Google refused the
// sign-in." or "Google did not refresh the sign-in.".
std::string refresh_gmail_token(const std::string& client_id, const std::string& client_secret, OAuthToken& token);

// A token reply longer than this fails the exchange: Google's replies are a few hundred bytes.
inline size_t oauth_reply_limit = size_t{1} << 20;

// The sentence for a token exchange that ran out of time or stopped moving.
inline constexpr char kGoogleTookTooLong[] = "Google took too long to answer.";

// One form POST (connect 12 s, total 25 s, reply cap oauth_reply_limit). "" for HTTP 2xx with the
// body in `reply`; else kGoogleTookTooLong for a time-out or stall, libcurl's words for another
// transfer failure (a reply over the cap among them), the JSON reply's "error_description" or "error", or "Google refused the sign-in.".
std::string oauth_post_form(const std::string& url, const std::string& body, std::string& reply);

// Stores access_token, refresh_token (only when sent) and expires_at (now + expires_in, or one hour)
// from a token reply; true when an access token came back. A malformed reply gives false and keeps
// what was already written.
bool read_token_reply(const std::string& reply, OAuthToken& token);
