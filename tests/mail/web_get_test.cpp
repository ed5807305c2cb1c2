/*
 * Tests fetching web pages over HTTP and HTTPS against a scripted peer: each test registers
 * replies for its own paths, fetches them and, where it matters, reads back the requests the peer
 * saw. web_get_once makes one attempt and gives an empty string on failure, web_get tries again
 * after an empty result, and web_get_reply also tells a status from a failed transfer. Redirects,
 * gzip, certificates, the time limit and the pinned house address are covered on the same path.
 */
#include "mail/web_get.h"

#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "support/house_at_peer.h"
#include "support/test_peers.h"

#include <gtest/gtest.h>

#include <chrono>

using nlohmann::json;

TEST(WebGet, ReturnsTheBodyWhateverTheStatus) {
    QM_REQUIRE_PEERS();
    const std::string ok = scripted::unique_path("ok"), missing = scripted::unique_path("missing");
    scripted::route("GET", ok, json::array({{{"body", "hello"}}}));
    scripted::route("GET", missing, json::array({{{"status", 404}, {"body", "<html>not here</html>"}}}));
    EXPECT_EQ(web_get_once(scripted::https_url(ok), false, true), "hello");
    EXPECT_EQ(web_get_once(scripted::https_url(missing), false, true), "<html>not here</html>");
    // The route lists a single reply yet serves this second request too, so the peer repeats it.
    EXPECT_EQ(web_get(scripted::https_url(ok), false), "hello");
}

TEST(WebGet, SendsItsUserAgentAndUndoesGzip) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("gz");
    const std::string text(5000, 'z');
    scripted::route("GET", path, json::array({{{"body", text}, {"gzip", true}}}));
    EXPECT_EQ(web_get_once(scripted::https_url(path), false, true), text);
    json seen = scripted::requests(path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["headers"]["user-agent"], "Pennart/0.003");
    // value() turns a missing header into an empty string, so the check fails cleanly instead of
    // throwing.
    EXPECT_NE(seen[0]["headers"].value("accept-encoding", "").find("gzip"), std::string::npos);
}

TEST(WebGet, FollowsThreeRedirectsButNotFour) {
    QM_REQUIRE_PEERS();
    // chain: hop0 -> hop1 -> hop2 -> hop3 -> end (four redirects from hop0, three from hop1)
    const std::string end = scripted::unique_path("end");
    scripted::route("GET", end, json::array({{{"body", "arrived"}}}));
    std::string next = end;
    std::string hops[4];
    // Built from the last hop to the first, because each redirect needs the path of its target.
    // The first round makes hop3 point at the end, the last makes hop0 point at hop1.
    for (int i = 3; i >= 0; --i) {
        hops[i] = scripted::unique_path("hop" + std::to_string(i));
        scripted::route("GET", hops[i], json::array({{{"redirect", "{https}" + next}}}));
        next = hops[i];
    }
    EXPECT_EQ(web_get_once(scripted::https_url(hops[1]), false, true), "arrived");
    EXPECT_EQ(web_get_once(scripted::https_url(hops[0]), false, true), "");
    // web_get_once asked hop0 once, and web_get asks twice because its first try comes back empty,
    // which makes three requests.
    EXPECT_EQ(web_get(scripted::https_url(hops[0]), false), "");
    // the second try of web_get asked again
    EXPECT_EQ(scripted::requests(hops[0]).size(), 3u);
}

TEST(WebGet, NeverFollowsARedirectFromHttpsToPlainHttp) {
    QM_REQUIRE_PEERS();
    const std::string plain = scripted::unique_path("plain"), secure = scripted::unique_path("secure");
    scripted::route("GET", plain, json::array({{{"body", "sent in the clear"}}}));
    scripted::route("GET", secure, json::array({{{"redirect", "{http}" + plain}}}));
    EXPECT_EQ(web_get_once(scripted::https_url(secure), false, true), "");
    // An empty result could also come from a failed fetch of the plain page; the empty request log
    // proves that it was not asked for at all.
    EXPECT_TRUE(scripted::requests(plain).empty());
    // a plain address may still lead to a secure one
    const std::string up = scripted::unique_path("up"), target = scripted::unique_path("target");
    scripted::route("GET", target, json::array({{{"body", "secure now"}}}));
    scripted::route("GET", up, json::array({{{"redirect", "{https}" + target}}}));
    EXPECT_EQ(web_get_once(scripted::http_url(up), false, true), "secure now");
}

TEST(WebGet, CutOrDroppedRepliesGiveNothing) {
    QM_REQUIRE_PEERS();
    const std::string cut = scripted::unique_path("cut"), drop = scripted::unique_path("drop");
    // A body that ends too early must give an empty string, so a caller cannot mistake part of a
    // page for the whole.
    scripted::route("GET", cut, json::array({{{"body", std::string(4000, 'c')}, {"cut", 100}}}));
    scripted::route("GET", drop, json::array({{{"drop", true}}}));
    EXPECT_EQ(web_get_once(scripted::https_url(cut), false, true), "");
    EXPECT_EQ(web_get_once(scripted::https_url(drop), false, true), "");
}

TEST(WebGet, SecondTryAnswersWhenTheFirstComesBackEmpty) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("flaky");
    // The replies are used in order: the first request is dropped and the second gets the body, so
    // only a retry can return it.
    scripted::route("GET", path, json::array({{{"drop", true}}, {{"body", "second"}}}));
    EXPECT_EQ(web_get(scripted::https_url(path), false), "second");
}

TEST(WebGet, ReplyTellsTheStatusFromAFailedTransfer) {
    QM_REQUIRE_PEERS();
    const std::string missing = scripted::unique_path("missing"), drop = scripted::unique_path("drop"),
                      big = scripted::unique_path("big");
    scripted::route("GET", missing, json::array({{{"status", 404}, {"body", "gone"}}}));
    scripted::route("GET", drop, json::array({{{"drop", true}}}));
    // Five thousand equal letters compress to far less than 4999 bytes, so a limit on the bytes
    // received over the network would let both requests below through.
    scripted::route("GET", big, json::array({{{"body", std::string(5000, 'b')}, {"gzip", true}}}));
    WebReply r = web_get_reply(scripted::https_url(missing), false, 100);
    // An error status still counts as answered and keeps its body; a dropped connection does not.
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "gone");
    r = web_get_reply(scripted::https_url(drop), false, 100);
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(r.body, "");
    // the limit counts the bytes as delivered, after the content encoding is undone
    r = web_get_reply(scripted::https_url(big), false, 4999);
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(r.body, "");
    // A body of exactly the limit is accepted; one byte less in the limit makes the whole transfer
    // fail.
    r = web_get_reply(scripted::https_url(big), false, 5000);
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), 5000u);
}

TEST(WebGet, RefusesAServerOutsideTheTrustedStore) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("trust");
    scripted::route("GET", path, json::array({{{"body", "should not be read"}}}));
    // The test CA file is global. Clearing it leaves the peer's certificate without a known
    // issuer, and the saved value goes back afterwards so that later tests can connect.
    std::string saved = tls_test_ca_file;
    tls_test_ca_file.clear();
    EXPECT_EQ(web_get(scripted::https_url(path), false), "");
    tls_test_ca_file = saved;
}

TEST(WebGet, GivesUpAfterTheTotalTimeOut) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("slow");
    // The reply is held back for longer than the upper bound below, so finishing between 19 and 24
    // seconds means the client's own limit ended the wait. A single attempt is used because
    // web_get would wait a second time.
    scripted::route("GET", path, json::array({{{"body", "late"}, {"delay", 25}}}));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(web_get_once(scripted::https_url(path), false, true), "");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(seconds, 19.0);
    EXPECT_LT(seconds, 24.0);
}

TEST(WebGet, HousePinReachesThePinnedAddressUnderTheHouseName) {
    QM_REQUIRE_PEERS();
    if (test_peers().house_ip.empty()) GTEST_SKIP() << "no pinned house listener on port 443 (needs root)";
    // Stays alive to the end of the test, so the house settings hold for both fetches.
    HouseAtPeer scope;
    const std::string path = scripted::unique_path("house");
    scripted::route("GET", path, json::array({{{"body", "house reply"}}}));
    const std::string url = "https://" + house_host + path;
    EXPECT_EQ(web_get_once(url, true, true), "house reply");
    json seen = scripted::requests(path);
    ASSERT_EQ(seen.size(), 1u);
    // The URL names no port, so HTTPS uses 443. The peer must see the connection on the pinned
    // address while the Host header still carries the house name.
    EXPECT_EQ(seen[0]["local"], test_peers().house_ip + ":443");
    EXPECT_EQ(seen[0]["headers"]["host"], house_host);

    // other hosts resolve normally with the pin asked for
    const std::string other = scripted::unique_path("other");
    scripted::route("GET", other, json::array({{{"body", "elsewhere"}}}));
    EXPECT_EQ(web_get_once(scripted::https_url(other), true, true), "elsewhere");
}
