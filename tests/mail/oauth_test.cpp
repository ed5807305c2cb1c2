/*
 * Checks the refreshing of a Gmail access token: when a stored token is still good enough, what
 * form is posted to the token endpoint, and how each kind of reply changes the token or turns into
 * an error sentence. The TokenEndpoint peer gives its scripted replies in order, one per request,
 * so the order of the refresh calls must match the order of the array. Tests that change
 * google_token_url or oauth_reply_limit put the old value back, since both are globals shared with
 * the other tests.
 */
#include "mail/oauth.h"

#include "core/service_settings.h"
#include "support/test_peers.h"
#include "support/token_endpoint.h"

#include <gtest/gtest.h>

#include <ctime>

using nlohmann::json;

namespace {

// The expiry is counted from the present moment, so a negative argument gives a token that has
// already run out. The slash and plus signs in the refresh token make missing percent-encoding
// show up in the posted body.
OAuthToken stored_token(int64_t expires_in) {
    OAuthToken t;
    t.user = "alice@gmail.test";
    t.access_token = "old-access";
    t.refresh_token = "1//refresh/with+plus";
    t.expires_at = static_cast<int64_t>(std::time(nullptr)) + expires_in;
    return t;
}

}  // namespace

TEST(OAuthRefresh, PercentEncodesFormValues) {
    EXPECT_EQ(percent_encode("aZ09-._~"), "aZ09-._~");
    // A space becomes %20 rather than +, and bytes above ASCII are encoded one by one, so the
    // two-byte \xc3\xa9 gives %C3%A9.
    EXPECT_EQ(percent_encode("a/b+c d=\xc3\xa9&"), "a%2Fb%2Bc%20d%3D%C3%A9%26");
}

TEST(OAuthRefresh, MissingMaterialAndFreshTokensMakeNoRequest) {
    OAuthToken t = stored_token(61);
    // The client id is empty here. That is an error even though the token still has 61 seconds
    // left.
    EXPECT_EQ(refresh_gmail_token("", "s", t), "Use Gmail login again.");
    t.refresh_token.clear();
    EXPECT_EQ(refresh_gmail_token("id", "s", t), "Use Gmail login again.");
    std::string saved = google_token_url;
    // Nothing is expected to listen on port 1, so a request made by mistake would come back as an
    // error instead of the empty string checked below.
    google_token_url = "https://127.0.0.1:1/never";
    t = stored_token(61);
    EXPECT_EQ(refresh_gmail_token("id", "s", t), "");
    EXPECT_EQ(t.access_token, "old-access");
    google_token_url = saved;
}

TEST(OAuthRefresh, RefreshesWithTheRefreshTokenGrant) {
    QM_REQUIRE_PEERS();
    TokenEndpoint endpoint(json::array({{{"json", {{"access_token", "new-access"}, {"expires_in", 3599}}}},
                                        {{"json", {{"access_token", "newer"}, {"refresh_token", "rotated"}}}}}));
    OAuthToken t = stored_token(60);  // exactly a minute left counts as stale
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_EQ(refresh_gmail_token("client id", "sec/ret", t), "");
    EXPECT_EQ(t.access_token, "new-access");
    // The first reply brings no refresh token, so the old one has to survive; without it the next
    // refresh could not be made.
    EXPECT_EQ(t.refresh_token, "1//refresh/with+plus");
    // Three seconds of slack cover the time between reading the clock here and inside the refresh.
    EXPECT_NEAR(static_cast<double>(t.expires_at), static_cast<double>(now + 3599), 3);

    t.access_token.clear();  // an empty token is refreshed whatever its expiry
    t.expires_at = now + 5000;
    EXPECT_EQ(refresh_gmail_token("client id", "", t), "");
    EXPECT_EQ(t.access_token, "newer");
    EXPECT_EQ(t.refresh_token, "rotated");
    // The second reply has no expires_in, and the lifetime then counts as 3600 seconds.
    EXPECT_NEAR(static_cast<double>(t.expires_at), static_cast<double>(now + 3600), 3);

    json seen = endpoint.requests();
    ASSERT_EQ(seen.size(), 2u);
    // With a client secret the form ends in client_secret; the second request had an empty one and
    // leaves the field out altogether.
    EXPECT_EQ(seen[0]["body"], "refresh_token=1%2F%2Frefresh%2Fwith%2Bplus&client_id=client%20id"
                               "&grant_type=refresh_token&client_secret=sec%2Fret");
    // Still the first refresh token: the rotated one arrived in the answer to this very request.
    EXPECT_EQ(seen[1]["body"], "refresh_token=1%2F%2Frefresh%2Fwith%2Bplus&client_id=client%20id&grant_type=refresh_token");
    EXPECT_EQ(seen[0]["headers"]["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0]["headers"]["user-agent"], "Pennart/0.003");
}

TEST(OAuthRefresh, GoogleRefusalsInGooglesWords) {
    QM_REQUIRE_PEERS();
    TokenEndpoint endpoint(json::array({
        {{"status", 400}, {"json", {{"error", "invalid_grant"}, {"error_description", "Token has been expired or revoked."}}}},
        {{"status", 400}, {"json", {{"error", "invalid_grant"}}}},
        {{"status", 500}, {"body", "<html>oops</html>"}},
        {{"status", 401}, {"json", {{"error", 7}}}},
        {{"json", {{"token_type", "Bearer"}, {"refresh_token", "kept-new"}}}},
        {{"json", {{"access_token", "x"}, {"expires_in", "soon"}}}},
        {{"body", "not json"}},
    }));
    OAuthToken t = stored_token(-10);
    // The description is preferred, then the error code, then a fixed sentence when the body is
    // not JSON or, as with the number 7, the error is not text.
    EXPECT_EQ(refresh_gmail_token("id", "s", t), "Token has been expired or revoked.");
    EXPECT_EQ(refresh_gmail_token("id", "s", t), "invalid_grant");
    EXPECT_EQ(refresh_gmail_token("id", "s", t), "Google refused the sign-in.");
    EXPECT_EQ(refresh_gmail_token("id", "s", t), "Google refused the sign-in.");
    EXPECT_EQ(t.access_token, "old-access");
    EXPECT_EQ(refresh_gmail_token("id", "s", t), "Google did not refresh the sign-in.");
    // A reply without an access token is a failure, yet the refresh token it brought is kept,
    // since the old one may no longer work.
    EXPECT_EQ(t.refresh_token, "kept-new");
    // Each of the last two replies gets a token that has run out and is otherwise unchanged, so
    // nothing left over from the reply before can affect the result.
    t = stored_token(-10);
    EXPECT_EQ(refresh_gmail_token("id", "s", t), "Google did not refresh the sign-in.");
    t = stored_token(-10);
    EXPECT_EQ(refresh_gmail_token("id", "s", t), "Google did not refresh the sign-in.");
}

TEST(OAuthRefresh, ExpiryReading) {
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    OAuthToken t;
    EXPECT_TRUE(read_token_reply(R"({"access_token":"a","expires_in":99.9})", t));
    EXPECT_NEAR(static_cast<double>(t.expires_at), static_cast<double>(now + 99), 2);
    // A JSON true is read as the number 1, so the token lasts one second.
    EXPECT_TRUE(read_token_reply(R"({"access_token":"a","expires_in":true})", t));
    EXPECT_NEAR(static_cast<double>(t.expires_at), static_cast<double>(now + 1), 2);
    EXPECT_TRUE(read_token_reply(R"({"access_token":"a","expires_in":1e300})", t));
    // 1e300 does not fit in 64 bits; the expiry must still lie in the future and not wrap round to
    // a negative time.
    EXPECT_GT(t.expires_at, now);
    // Valid JSON is not enough: the reply must be an object, and its access token a string.
    EXPECT_FALSE(read_token_reply(R"(["access_token"])", t));
    EXPECT_FALSE(read_token_reply(R"({"access_token":5})", t));
}

TEST(OAuthRefresh, UnreachableEndpointGivesLibcurlsWords) {
    std::string saved = google_token_url;
    google_token_url = "https://127.0.0.1:1/token";
    OAuthToken t = stored_token(0);
    std::string e = refresh_gmail_token("id", "s", t);
    EXPECT_FALSE(e.empty());
    // No reply arrived, so the sentence kept for Google's refusals would be misleading here.
    EXPECT_NE(e, "Google refused the sign-in.");
    google_token_url = saved;
}

TEST(OAuthRefresh, AnOversizedTokenReplyFails) {
    QM_REQUIRE_PEERS();
    TokenEndpoint endpoint(json::array({{{"json", {{"access_token", std::string(2000, 'a')}}}}}));
    // The limit is lowered to 1000 bytes so that a token of 2000 characters is enough to pass it;
    // the stored token must come through unchanged.
    const size_t saved = oauth_reply_limit;
    oauth_reply_limit = 1000;
    OAuthToken t = stored_token(-10);
    EXPECT_NE(refresh_gmail_token("id", "s", t), "");
    EXPECT_EQ(t.access_token, "old-access");
    oauth_reply_limit = saved;
}
