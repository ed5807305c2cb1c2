/*
 * Carries one Gmail sign-in from the shared account state to a worker and back. take_gmail_sign_in
 * copies it, refresh_sign_in renews that copy before login and stores a new token, and the
 * destructor wipes the copy's secrets.
 */
#include "mail/gmail_sign_in.h"

#include "core/app_state.h"
#include "mail/oauth.h"
#include "wallet/wallet_files.h"

GmailSignIn::~GmailSignIn() {
    wipe_string(client_secret);
    wipe_string(token.access_token);
    wipe_string(token.refresh_token);
}

GmailSignIn take_gmail_sign_in() {
    GmailSignIn g;
    g.use_gmail = use_gmail;
    if (!g.use_gmail) return g;
    g.client_id = client_id;
    g.client_secret = client_secret;
    g.token = OAuthToken{user, access_token, refresh, token_expiry};
    return g;
}

std::string refresh_sign_in(GmailSignIn& sign_in, MailSettings& settings) {
    if (!sign_in.use_gmail) return {};
    // Compared after the call to tell a real refresh from a token that was kept.
    const int64_t expiry_before = sign_in.token.expires_at;
    const std::string error = refresh_gmail_token(sign_in.client_id, sign_in.client_secret, sign_in.token);
    if (!error.empty()) return error;
    settings.access_token = sign_in.token.access_token;
    // a token that was still good is not written back: another worker may have stored a newer one
    if (sign_in.token.expires_at != expiry_before) store_gmail_token(sign_in.token);
    return {};
}
