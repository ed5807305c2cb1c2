/*
 * Runs the wallet's HTTP calls against a scripted peer and fixes what a caller gets back: the
 * result, the reply, the error text, the number of requests and, where it matters, the time taken.
 * The network tests give the peer a list of replies for a path of their own, make the call, then
 * read back the requests recorded for that path. The error text table and the pin list need no
 * peer. Several tests change process-wide settings (house host and address, reply limit, test CA
 * file) and must restore them, because other tests in the process use the same globals.
 */
#include "wallet/http_client.h"

#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "support/test_peers.h"
#include "wallet/tls_trust.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>

#include <chrono>

using nlohmann::json;

namespace {

// The three escaped bytes are an en dash in UTF-8. This sentence is the whole error for a 429: a
// body that came with it is not quoted.
const std::string kRateLimited = "HTTP 429 \xE2\x80\x93 WhatsOnChain is rate-limiting. Wait a few seconds and try again.";

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The process's trust store is built by its first TLS handle; a timed case builds it first, so the
// time it measures is the request's alone.
void build_trust_store() {
    CURL* curl = curl_easy_init();
    apply_tls_trust(curl);
    curl_easy_cleanup(curl);
}

// Points the house settings somewhere for one test.
struct HouseScope {
    // These initializers run before the constructor's body, so they hold the old values before the
    // new ones are written. Scopes can nest: an inner one gives back the outer one's values.
    std::string host = house_host, ip = house_ipv4;
    HouseScope(const std::string& h, const std::string& i) {
        house_host = h;
        house_ipv4 = i;
    }
    // Also runs when a failed ASSERT leaves the test early, so the house settings do not leak into
    // the next test.
    ~HouseScope() {
        house_host = host;
        house_ipv4 = ip;
    }
};

// Copies the strings, so the result outlives the list. A null list gives an empty vector.
std::vector<std::string> list_entries(curl_slist* list) {
    std::vector<std::string> out;
    for (; list; list = list->next) out.push_back(list->data);
    return out;
}

}  // namespace

// Compares the whole text for each pair of status and body. A 429 has its own sentence, an empty
// or HTML body leaves the bare status, and other text follows a dash, without its trailing blanks
// and line ends and cut to at most 120 bytes.
TEST(HttpClient, ErrorTextTable) {
    const std::string dash = " \xE2\x80\x93 ";
    // A body of nothing but blanks is not an empty one, so its dash stays with nothing after it.
    // For the cut, 119 letters and a two-byte character make 121 bytes, so the character is
    // dropped whole and 119 remain; with 118 letters the total is exactly 120 and it stays.
    struct Row {
        long code;
        std::string body, text;
    } rows[] = {
        {429, "", kRateLimited},
        {429, "{\"error\":\"slow down\"}", kRateLimited},
        {500, "", "HTTP 500"},
        {404, "<html><body>gone</body></html>", "HTTP 404"},
        {502, "<!DOCTYPE html>\n<p>bad gateway</p>", "HTTP 502"},
        {503, "x <HTML> y", "HTTP 503"},
        {404, "<!doctype html>", "HTTP 404" + dash + "<!doctype html>"},  // only the exact spellings mark HTML
        {400, "bad request\r\n", "HTTP 400" + dash + "bad request"},
        {400, "trailing blanks \t \r\n\n", "HTTP 400" + dash + "trailing blanks"},
        {400, "\r\n \n", "HTTP 400" + dash},
        {418, std::string(300, 'a') + "\r\n", "HTTP 418" + dash + std::string(120, 'a')},
        // a cut never splits a character: 119 ASCII bytes and a two-byte letter across byte 120
        {400, std::string(119, 'b') + "\xC3\xA9" + "tail", "HTTP 400" + dash + std::string(119, 'b')},
        {400, std::string(118, 'b') + "\xC3\xA9" + "tail", "HTTP 400" + dash + std::string(118, 'b') + "\xC3\xA9"},
    };
    for (const Row& r : rows) EXPECT_EQ(http_error_text(r.code, r.body), r.text) << r.body;
}

// A list comes back only when there is a handle, the house settings are filled in, and the URL is
// long enough and contains the house name. Otherwise the result is null.
TEST(HttpClient, PinHouseHostOnlyForTheHouse) {
    HouseScope scope("house.example.test", "203.0.113.7");
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    EXPECT_EQ(pin_house_host(nullptr, "https://house.example.test/api"), nullptr);
    EXPECT_EQ(pin_house_host(curl, "https://a.b/"), nullptr);  // 13 characters or fewer
    EXPECT_EQ(pin_house_host(curl, "https://elsewhere.example.test/api"), nullptr);
    // The entries have curl's host:port:address form. The www name needs its own, because an entry
    // for the bare name does not cover it.
    curl_slist* list = pin_house_host(curl, "https://house.example.test/api/paymail/address/x");
    EXPECT_EQ(list_entries(list), (std::vector<std::string>{"house.example.test:443:203.0.113.7",
                                                            "www.house.example.test:443:203.0.113.7"}));
    curl_slist_free_all(list);
    // named anywhere, even in the query, the house is pinned
    list = pin_house_host(curl, "https://proxy.example.test/?for=house.example.test");
    EXPECT_NE(list, nullptr);
    curl_slist_free_all(list);
    {
        // Hides the outer settings until the closing brace, so a URL on the house host gets no
        // list.
        HouseScope unset("", "");
        EXPECT_EQ(pin_house_host(curl, "https://house.example.test/api"), nullptr);
    }
    curl_easy_cleanup(curl);
}

TEST(HttpClient, GetRetriesAfter429ThenSucceeds) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("busy");
    scripted::route("GET", path, json::array({{{"status", 429}, {"body", "too many"}}, {{"body", "second"}}}));
    // Stale text in both strings shows that a success replaces the body and clears the error.
    std::string body = "old", error = "old";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(http_get(scripted::https_url(path), body, error, 5, false)) << error;
    EXPECT_GE(seconds_since(t0), 0.39);
    EXPECT_EQ(body, "second");
    EXPECT_EQ(error, "");
    json seen = scripted::requests(path);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["headers"]["user-agent"], "Tarrowick-Vorn/0.1");
}

// The single scripted reply is repeated for each request, so the 429 does not go away. The call
// sends once, then three times more after waits that double from 400 ms, 2.8 s in all, and reports
// the last 429.
TEST(HttpClient, GetGivesUpAfterThreeRetries) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("always-busy");
    scripted::route("GET", path, json::array({{{"status", 429}, {"body", "no"}}}));
    std::string body, error;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(http_get(scripted::https_url(path), body, error, 5, false));
    EXPECT_GE(seconds_since(t0), 2.79);  // 400 + 800 + 1600 ms
    EXPECT_EQ(error, kRateLimited);
    EXPECT_EQ(scripted::requests(path).size(), 4u);
}

// The last argument of http_get says whether a 404 counts as an answer. With true the call
// succeeds and hands over the body; with false it fails with an error text made from that body.
TEST(HttpClient, GetStatusesAnd404) {
    QM_REQUIRE_PEERS();
    const std::string html = scripted::unique_path("html404"), text = scripted::unique_path("text404"),
                      created = scripted::unique_path("created"), broken = scripted::unique_path("broken");
    scripted::route("GET", html, json::array({{{"status", 404}, {"body", "<html>missing</html>"}}}));
    scripted::route("GET", text, json::array({{{"status", 404}, {"body", "{\"error\":\"unknown address\"}\n"}}}));
    scripted::route("GET", created, json::array({{{"status", 201}, {"body", "made"}}}));
    scripted::route("GET", broken, json::array({{{"status", 500}, {"body", "oops"}}}));
    std::string body, error;
    EXPECT_TRUE(http_get(scripted::https_url(html), body, error, 5, true));
    EXPECT_EQ(body, "<html>missing</html>");
    EXPECT_FALSE(http_get(scripted::https_url(html), body, error, 5, false));
    EXPECT_EQ(error, "HTTP 404");
    EXPECT_FALSE(http_get(scripted::https_url(text), body, error, 5, false));
    EXPECT_EQ(error, "HTTP 404 \xE2\x80\x93 {\"error\":\"unknown address\"}");
    EXPECT_TRUE(http_get(scripted::https_url(created), body, error, 5, false));
    EXPECT_EQ(body, "made");
    // The flag is on and the call still fails: it excuses a 404, not a 500.
    EXPECT_FALSE(http_get(scripted::https_url(broken), body, error, 5, true));
    EXPECT_EQ(error, "HTTP 500 \xE2\x80\x93 oops");
    // a 500 is not retried
    EXPECT_EQ(scripted::requests(broken).size(), 1u);
}

TEST(HttpClient, GetFollowsFiveRedirectsButNotSix) {
    QM_REQUIRE_PEERS();
    const std::string end = scripted::unique_path("end");
    scripted::route("GET", end, json::array({{{"body", "arrived"}}}));
    std::string next = end;
    std::string hops[6];
    // Built backwards, because a hop has to name the path that comes after it: hops[5] leads to
    // the end, hops[4] to hops[5], and so on up to hops[0].
    for (int i = 5; i >= 0; --i) {
        hops[i] = scripted::unique_path("hop" + std::to_string(i));
        scripted::route("GET", hops[i], json::array({{{"redirect", "{https}" + next}}}));
        next = hops[i];
    }
    std::string body, error;
    // From hops[1] the way leads over 2, 3, 4 and 5 to the end, which is five redirects. Starting
    // at hops[0] adds a sixth, and that fails with curl's own text.
    EXPECT_TRUE(http_get(scripted::https_url(hops[1]), body, error, 5, false)) << error;
    EXPECT_EQ(body, "arrived");
    EXPECT_FALSE(http_get(scripted::https_url(hops[0]), body, error, 5, false));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
}

TEST(HttpClient, GetNeverFollowsARedirectDownToPlainHttp) {
    QM_REQUIRE_PEERS();
    const std::string plain = scripted::unique_path("plain"), secure = scripted::unique_path("secure");
    scripted::route("GET", plain, json::array({{{"body", "in the clear"}}}));
    scripted::route("GET", secure, json::array({{{"redirect", "{http}" + plain}, {"status", 301}}}));
    std::string body, error;
    EXPECT_FALSE(http_get(scripted::https_url(secure), body, error, 5, false));
    EXPECT_NE(error, "");
    // The error alone would not prove the refusal. That the plain path saw no request shows the
    // redirect was stopped before anything was sent in the clear.
    EXPECT_TRUE(scripted::requests(plain).empty());
    // upwards is fine
    const std::string up = scripted::unique_path("up"), target = scripted::unique_path("target");
    scripted::route("GET", target, json::array({{{"body", "secure now"}}}));
    scripted::route("GET", up, json::array({{{"redirect", "{https}" + target}}}));
    EXPECT_TRUE(http_get(scripted::http_url(up), body, error, 5, false)) << error;
    EXPECT_EQ(body, "secure now");
}

// The limit passed is 0, which curl itself takes as no limit at all. The call has to give up after
// about two seconds instead, well before the reply at 5 s.
TEST(HttpClient, GetTimeOutIsAtLeastTwoSeconds) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("slow");
    scripted::route("GET", path, json::array({{{"body", "late"}, {"delay", 5}}}));
    std::string body, error;
    build_trust_store();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(http_get(scripted::https_url(path), body, error, 0, false));
    double took = seconds_since(t0);
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 5.0);  // the reply comes at 5 s
    EXPECT_EQ(error, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
}

TEST(HttpClient, GetUndoesGzip) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("gz");
    // A bracket, 6000 ones and a bracket: the ends show that nothing is lost at either side, and
    // the long run shrinks so much that a body left compressed could not match.
    std::string text(6002, '1');
    text.front() = '[';
    text.back() = ']';
    scripted::route("GET", path, json::array({{{"body", text}, {"gzip", true}}}));
    std::string body, error;
    EXPECT_TRUE(http_get(scripted::https_url(path), body, error, 5, false)) << error;
    EXPECT_EQ(body, text);
}

TEST(HttpClient, CutHugeAndDroppedRepliesFail) {
    QM_REQUIRE_PEERS();
    const std::string cut = scripted::unique_path("cut"), drop = scripted::unique_path("drop"),
                      big = scripted::unique_path("big");
    scripted::route("GET", cut, json::array({{{"body", std::string(4000, 'c')}, {"cut", 100}}}));
    scripted::route("GET", drop, json::array({{{"drop", true}}}));
    scripted::route("GET", big, json::array({{{"body", std::string(5000, 'x')}}}));
    std::string body, error;
    EXPECT_FALSE(http_get(scripted::https_url(cut), body, error, 5, false));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_PARTIAL_FILE));
    EXPECT_FALSE(http_get(scripted::https_url(drop), body, error, 5, false));
    EXPECT_NE(error, "");
    size_t saved = http_reply_limit;
    // The limit is a global. The checks up to the restoring line are EXPECTs, which do not leave
    // the test, so a failure among them cannot skip it.
    http_reply_limit = 1000;
    EXPECT_FALSE(http_get(scripted::https_url(big), body, error, 5, false));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_WRITE_ERROR));
    // What arrived before the limit was hit may remain in the body, so a failed call can leave a
    // partial reply there.
    EXPECT_LE(body.size(), 1000u);
    http_reply_limit = saved;
    EXPECT_TRUE(http_get(scripted::https_url(big), body, error, 5, false));
    EXPECT_EQ(body.size(), 5000u);
}

TEST(HttpClient, RefusesAServerOutsideTheTrustedStore) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("trust");
    scripted::route("*", path, json::array({{{"body", "should not be read"}}}));
    std::string saved = tls_test_ca_file;
    tls_test_ca_file.clear();
    std::string body, error;
    EXPECT_FALSE(http_get(scripted::https_url(path), body, error, 5, false));
    EXPECT_NE(error, "");
    EXPECT_FALSE(http_post_json(scripted::https_url(path), "{}", body, error, 5, 1));
    tls_test_ca_file = saved;
    // With no request recorded, both calls ended during the handshake, before a path, header or
    // body went out.
    EXPECT_TRUE(scripted::requests(path).empty());
}

// The last argument of http_post_json counts attempts, the first one included, so 3 means three
// requests and not three retries.
TEST(HttpClient, PostJsonSendsAndBacksOff) {
    QM_REQUIRE_PEERS();
    const std::string ok = scripted::unique_path("ok"), busy = scripted::unique_path("busy"),
                      bad = scripted::unique_path("bad"), moved = scripted::unique_path("moved");
    scripted::route("POST", ok, json::array({{{"status", 201}, {"json", {{"txid", "ab"}}}}}));
    scripted::route("POST", busy, json::array({{{"status", 429}}}));
    scripted::route("POST", bad, json::array({{{"status", 400}, {"body", "{\"detail\":\"bad tx\"}"}}}));
    scripted::route("POST", moved, json::array({{{"redirect", "{https}" + ok}}}));
    std::string reply, error;
    EXPECT_TRUE(http_post_json(scripted::https_url(ok), "{\"rawtx\":\"00\"}", reply, error, 5, 1)) << error;
    EXPECT_EQ(reply, "{\"txid\":\"ab\"}");
    json seen = scripted::requests(ok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["body"], "{\"rawtx\":\"00\"}");
    EXPECT_EQ(seen[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(seen[0]["headers"]["user-agent"], "Tarrowick-Vorn/0.1");

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(http_post_json(scripted::https_url(busy), "{}", reply, error, 5, 3));
    // No wait follows the last attempt: three requests have two gaps, 1.2 s together.
    EXPECT_GE(seconds_since(t0), 1.19);  // 400 + 800 ms
    EXPECT_EQ(error, kRateLimited);
    EXPECT_EQ(scripted::requests(busy).size(), 3u);

    // Zero attempts still fail with the rate-limit sentence, so that text does not prove that a
    // server answered.
    EXPECT_FALSE(http_post_json(scripted::https_url(busy), "{}", reply, error, 5, 0));
    EXPECT_EQ(error, kRateLimited);
    EXPECT_EQ(scripted::requests(busy).size(), 3u);  // nothing sent

    EXPECT_FALSE(http_post_json(scripted::https_url(bad), "{}", reply, error, 5, 3));
    EXPECT_EQ(error, "HTTP 400 \xE2\x80\x93 {\"detail\":\"bad tx\"}");
    // redirects are not followed for a POST
    EXPECT_FALSE(http_post_json(scripted::https_url(moved), "{}", reply, error, 5, 1));
    // The peer redirects with a 302 unless its script names another status. The caller gets it as
    // a plain failure.
    EXPECT_EQ(error, "HTTP 302");
}

// The limit is one second and the reply needs four. The error is curl's text, since no status
// arrived to report.
TEST(HttpClient, PostJsonTimeOut) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("slow");
    scripted::route("POST", path, json::array({{{"body", "late"}, {"delay", 4}}}));
    std::string reply, error;
    build_trust_store();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(http_post_json(scripted::https_url(path), "{}", reply, error, 1, 2));
    EXPECT_LT(seconds_since(t0), 4.0);  // the reply comes at 4 s: an end before it is the time-out's
    EXPECT_EQ(error, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
}

// One session serves the calls in turn, and its handle shows what became of it. A refusal by
// status and a time-out leave the same handle in place; a dropped connection empties the session,
// and the next call sets up a new handle.
TEST(HttpClient, KeptPostKeepsItsConnectionUnlessItBreaks) {
    QM_REQUIRE_PEERS();
    const std::string ok = scripted::unique_path("ok"), refused = scripted::unique_path("refused"),
                      slow = scripted::unique_path("slow"), drop = scripted::unique_path("drop");
    scripted::route("POST", ok, json::array({{{"body", "accepted"}}}));
    scripted::route("POST", refused, json::array({{{"status", 409}, {"body", "already known"}}}));
    scripted::route("POST", slow, json::array({{{"body", "late"}, {"delay", 3}}}));
    scripted::route("POST", drop, json::array({{{"drop", true}}}));
    HouseSubmitSession session;
    std::string reply, error;
    // The zero byte is at index 9, so a length found by strlen would send only 9 bytes. The peer
    // has to see 12.
    const std::string body("{\"raw\":\"0\0x\"}", 12);  // sent with its exact length
    ASSERT_TRUE(http_post_kept(session, scripted::https_url(ok), body, reply, error)) << error;
    EXPECT_EQ(reply, "accepted");
    CURL* first = session.handle;
    ASSERT_NE(first, nullptr);
    json seen = scripted::requests(ok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["body"].get<std::string>().size(), 12u);

    EXPECT_FALSE(http_post_kept(session, scripted::https_url(refused), "{}", reply, error));
    EXPECT_EQ(error, "HTTP 409 \xE2\x80\x93 already known");
    EXPECT_EQ(session.handle, first);

    EXPECT_FALSE(http_post_kept(session, scripted::https_url(slow), "{}", reply, error));
    // The call takes no time limit from its caller, so its own has to run out before the reply at
    // 3 s.
    EXPECT_EQ(error, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(session.handle, first);

    EXPECT_FALSE(http_post_kept(session, scripted::https_url(drop), "{}", reply, error));
    EXPECT_NE(error, "");
    // Both pointers have to be null, not merely freed, or the next call on this session would use
    // dead memory.
    EXPECT_EQ(session.handle, nullptr);
    EXPECT_EQ(session.resolve, nullptr);

    EXPECT_TRUE(http_post_kept(session, scripted::https_url(ok), "{}", reply, error)) << error;
    EXPECT_NE(session.handle, nullptr);
    // The session's owner frees both. The handle goes first, because curl may refer to the resolve
    // list for as long as the handle uses it.
    curl_easy_cleanup(session.handle);
    curl_slist_free_all(session.resolve);
}

TEST(HttpClient, HousePinReachesThePinnedListenerUnderTheHouseName) {
    QM_REQUIRE_PEERS();
    if (test_peers().house_ip.empty()) GTEST_SKIP() << "no pinned house listener on port 443 (needs root)";
    HouseScope scope(test_peers().house_host, test_peers().house_ip);
    const std::string path = scripted::unique_path("house");
    scripted::route("*", path, json::array({{{"body", "house reply"}}}));
    std::string body, error;
    EXPECT_TRUE(http_get("https://" + house_host + path, body, error, 5, false)) << error;
    EXPECT_EQ(body, "house reply");
    // The www name is reached through the second pin entry.
    EXPECT_TRUE(http_post_json("https://www." + house_host + path, "{}", body, error, 5, 1)) << error;
    HouseSubmitSession session;
    EXPECT_TRUE(http_post_kept(session, "https://" + house_host + path, "{}", body, error)) << error;
    EXPECT_NE(session.resolve, nullptr);
    curl_easy_cleanup(session.handle);
    curl_slist_free_all(session.resolve);
    json seen = scripted::requests(path);
    ASSERT_EQ(seen.size(), 3u);
    // The peer's own end of the connection shows that the request came in at the pinned address.
    for (const json& r : seen) EXPECT_EQ(r["local"], test_peers().house_ip + ":443");
    // The pin changes only where the connection goes. The Host header keeps the name from the URL,
    // without a port because 443 is the default for https.
    EXPECT_EQ(seen[0]["headers"]["host"], house_host);
    EXPECT_EQ(seen[1]["headers"]["host"], "www." + house_host);
}
