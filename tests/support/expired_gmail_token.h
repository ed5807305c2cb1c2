// An account signed in with Gmail whose access token ran out, for the tests of the workers that
// sign in: the state's globals name `login`, and the token endpoint (a scripted route) gives out
// once the token "good-token-<login>", which the test Dovecot takes for that mailbox.
#pragma once

#include "core/app_state.h"
#include "mail/gmail_sign_in.h"
#include "support/token_endpoint.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

struct ExpiredGmailToken {
    std::string login;
    TokenEndpoint endpoint;
    // `refreshes`: how many refreshes the endpoint answers (one per worker the test runs).
    explicit ExpiredGmailToken(const std::string& mailbox, size_t refreshes = 1)
        : login(mailbox), endpoint(fresh_tokens(mailbox, refreshes)) {
        expire();
    }
    static nlohmann::json fresh_tokens(const std::string& mailbox, size_t count) {
        nlohmann::json replies = nlohmann::json::array();
        for (size_t i = 0; i < count; ++i)
            replies.push_back({{"json", {{"access_token", "good-token-" + mailbox}, {"refresh_token", "refresh-2"},
                                         {"expires_in", 3600}}}});
        return replies;
    }
    // The account's token as it is after an hour without a refresh.
    void expire() {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        user = login;
        use_gmail = true;
        access_token = "expired-token";
        refresh = "refresh-1";
        token_expiry = 0;
        client_id = "client";
        client_secret = "secret";
    }
    ~ExpiredGmailToken() {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        use_gmail = false;
        access_token.clear();
        refresh.clear();
        client_id.clear();
        client_secret.clear();
    }
    // What the UI thread hands a job: the settings with the stored, run-out token and no password,
    // and the sign-in taken under the lock.
    MailSettings settings(MailSettings s) const {
        s.pass.clear();
        s.access_token = "expired-token";
        return s;
    }
    GmailSignIn sign_in() const {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        return take_gmail_sign_in();
    }
    // The workers asked for `refreshes` fresh tokens in all, and the last one is stored in the account.
    void expect_refreshed_and_stored(size_t refreshes = 1) const {
        EXPECT_EQ(endpoint.requests().size(), refreshes);
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        EXPECT_EQ(access_token, "good-token-" + login);
        EXPECT_EQ(refresh, "refresh-2");
        EXPECT_GT(token_expiry, 0);
    }
};
