// The Gmail sign-in that every worker which signs in to the mailbox carries: taken with the job's
// settings, and refreshed on the worker before its first login when the access token runs out, the
// fresh token stored back into the account it belongs to. Workers own their copy; no lock but the
// one store_gmail_token takes.
#pragma once

#include "mail/mail_settings.h"

#include <string>

struct GmailSignIn {
    bool use_gmail = false;
    std::string client_id;
    std::string client_secret;
    OAuthToken token;  // the active account's user, access and refresh token, expiry

    // The secrets are wiped when the copy goes.
    GmailSignIn() = default;
    GmailSignIn(const GmailSignIn&) = default;
    GmailSignIn& operator=(const GmailSignIn&) = default;
    ~GmailSignIn();
};

// The active account's sign-in (use_gmail, client id and secret, token). Caller holds state_mutex.
GmailSignIn take_gmail_sign_in();

// Before a worker's first login: nothing for a job that does not use Gmail; else refresh_gmail_token
// (a token with more than 60 seconds left is kept as it is), a refreshed token stored with
// store_gmail_token (which takes state_mutex), and the access token put into `settings`. "" or the refresh's sentence, which
// the worker reports instead of signing in.
std::string refresh_sign_in(GmailSignIn& sign_in, MailSettings& settings);
