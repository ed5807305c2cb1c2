// The one HTTP layer against the scripted peer: each way a request can end comes back as its typed
// outcome, and requests to one host ride on one kept connection.
#include "wallet/http_request.h"

#include "support/test_peers.h"
#include "wallet/http_share.h"
#include "wallet/tls_trust.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using nlohmann::json;

namespace {

// Leaves the other fields at their defaults. The tests rely on two of them: the method is GET, and
// no redirect is followed.
HttpRequest get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

}  // namespace

TEST(HttpRequest, EachFailureEndsWithItsOwnOutcome) {
    QM_REQUIRE_PEERS();
    const std::string big = scripted::unique_path("big"), down = scripted::unique_path("down"),
                      plain = scripted::unique_path("plain"), away = scripted::unique_path("away"),
                      stall = scripted::unique_path("stall"), slow = scripted::unique_path("slow");
    scripted::route("GET", big, json::array({{{"body", std::string(5000, 'x')}}}));
    scripted::route("GET", plain, json::array({{{"body", "in the clear"}}}));
    scripted::route("GET", down, json::array({{{"redirect", "{http}" + plain}}}));
    // the same peer under another name is another host
    const std::string other = "https://127.0.0.1:" + std::to_string(test_peers().https_port) + plain;
    scripted::route("GET", away, json::array({{{"redirect", other}}}));
    scripted::route("GET", stall, json::array({{{"body", std::string(4000, 's')}, {"cut", 1000}, {"stall", 6}}}));
    scripted::route("GET", slow, json::array({{{"body", "late"}, {"delay", 4}}}));

    // Where sentence stays null, the test only asks for some text and leaves its wording open.
    struct Case {
        const char* what;
        HttpRequest request;
        HttpFailure failure;
        const char* sentence = nullptr;  // what the user reads, where the program words it itself
    };
    std::vector<Case> cases;
    cases.push_back({"over its cap", get(scripted::https_url(big)), HttpFailure::too_large});
    // The body has 5000 bytes, so this cap is one short. The same request passes below with a cap
    // of exactly 5000: the cap is the largest size still accepted.
    cases.back().request.cap = 4999;
    cases.push_back({"redirected to http", get(scripted::https_url(down)), HttpFailure::redirect_refused,
                     "The server redirected to an address that is not https."});
    // Without redirects allowed, the 302 itself would be the answer. With three allowed, a single
    // hop is within the count, so the refusal has to come from the target's scheme.
    cases.back().request.max_redirects = 3;
    cases.push_back({"redirected to another host", get(scripted::https_url(away)), HttpFailure::redirect_refused,
                     "The server redirected to another host."});
    cases.back().request.max_redirects = 3;
    // The target is https and within the count, which leaves the changed host name as the reason
    // for refusal.
    cases.back().request.same_host_redirects = true;
    cases.push_back({"stalled mid-body", get(scripted::https_url(stall)), HttpFailure::stalled,
                     "The server stopped sending."});
    // The peer falls silent for six seconds after 1000 of 4000 bytes. One second of silence ends
    // the request, and it has to count as stalled, not as timed out.
    cases.back().request.stall_seconds = 1;
    cases.push_back({"past its total", get(scripted::https_url(slow)), HttpFailure::timed_out});
    cases.back().request.total_seconds = 1;
    cases.push_back({"nobody listening", get("https://127.0.0.1:1/"), HttpFailure::refused});
    for (const Case& c : cases) {
        const HttpReply reply = http_perform(c.request);
        EXPECT_EQ(reply.failure, c.failure) << c.what << ": " << reply.curl_detail;
        EXPECT_FALSE(reply.answered()) << c.what;
        EXPECT_NE(http_failure_text(reply), "") << c.what;
        if (c.sentence) {
            EXPECT_EQ(http_failure_text(reply), c.sentence) << c.what;
        }
    }
    // Has to come before the plain http request below, which does reach this path.
    EXPECT_TRUE(scripted::requests(plain).empty()) << "no refused redirect was followed";

    // the same requests within their rules answer
    HttpRequest fits = get(scripted::https_url(big));
    fits.cap = 5000;
    EXPECT_TRUE(http_perform(fits).success());
    HttpRequest up = get(scripted::http_url(down));  // from plain http a redirect may go anywhere
    up.max_redirects = 3;
    const HttpReply followed = http_perform(up);
    EXPECT_TRUE(followed.success()) << followed.curl_detail;
    EXPECT_EQ(followed.body, "in the clear");
    // with no redirects allowed, the redirect is the answer
    const HttpReply stays = http_perform(get(scripted::https_url(down)));
    // An answered request is one that brought back a status, whatever that status is; the failures
    // above are not answered.
    EXPECT_TRUE(stays.answered());
    EXPECT_EQ(stays.status, 302);
}

TEST(HttpRequest, OneHostsRequestsRideOnOneConnection) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("kept");
    scripted::route("*", path, json::array({{{"body", "again"}}}));
    for (int i = 0; i < 5; ++i) {
        HttpRequest request = get(scripted::https_url(path));
        // GET for 0, 2 and 4, POST for 1 and 3: a change of method must not cost the connection.
        if (i % 2) {
            request.method = "POST";
            request.body = "{}";
        }
        EXPECT_TRUE(http_perform(request).success());
    }
    const json seen = scripted::requests(path);
    ASSERT_EQ(seen.size(), 5u);
    for (const json& r : seen) EXPECT_EQ(r["conn"], seen[0]["conn"]) << r.dump();
}

TEST(HttpRequest, KeptConnectionsIdleForTheLimitAreClosed) {
    QM_REQUIRE_PEERS();
    const std::string path = scripted::unique_path("idle");
    scripted::route("GET", path, json::array({{{"body", "here"}}}));
    auto clock = std::chrono::steady_clock::now();
    // The lambda refers to the local clock, so adding to that variable moves time for the idle
    // check without any sleeping.
    http_idle_test_clock = [&] { return clock; };
    // Declared after clock and so destroyed before it: the hook is cleared while the variable it
    // refers to still exists, even if the test ends early.
    struct Reset {
        ~Reset() { http_idle_test_clock = nullptr; }
    } reset;
    // Sends one request and returns the peer's number for the connection it came in on, or -1 if
    // the peer recorded no new request.
    auto connection = [&] {
        const size_t before = scripted::requests(path).size();
        EXPECT_TRUE(http_perform(get(scripted::https_url(path))).success());
        const json seen = scripted::requests(path);
        return seen.size() > before ? seen.back()["conn"].get<int64_t>() : -1;
    };
    const int64_t first = connection();
    clock += kHttpIdleLimit - std::chrono::seconds(1);
    EXPECT_EQ(connection(), first) << "idle for less than the limit: kept";
    // The request just made restarted the idle time, so the connection has now been idle for
    // exactly the limit, and that is enough to close it.
    clock += kHttpIdleLimit;
    const int64_t fresh = connection();
    EXPECT_NE(fresh, first) << "idle for the limit: closed when the next request borrowed";
    // A -1 would also differ from first, so this rules out a request that never arrived.
    EXPECT_NE(fresh, -1);
    close_idle_http_handles();
    // The clock has not moved since the last request, so only the explicit close can account for a
    // new connection.
    EXPECT_NE(connection(), fresh) << "closed at once when told";
}

// The second argument names extra characters to leave as they are; a slash or a space not named
// there is still encoded. The hex digits are upper case.
TEST(HttpRequest, PercentEncodingKeepsOnlyWhatItIsTold) {
    EXPECT_EQ(percent_encode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(percent_encode("a+b@c d/"), "a%2Bb%40c%20d%2F");
    EXPECT_EQ(percent_encode("a+b@c d/", "+@"), "a+b@c%20d%2F");
    // The explicit length keeps the zero byte in the string, and the byte 0xFF has to come out as
    // two digits, with no sign extension.
    EXPECT_EQ(percent_encode(std::string("\0\xff", 2), "+@"), "%00%FF");
}

TEST(TlsTrust, PemCarriesTheDerBytesInLinesOf64) {
    std::vector<unsigned char> der(100);
    // The values wrap at 256, so index 37 gives 259 - 256 = 3, and bytes above 127 are covered
    // too.
    for (size_t i = 0; i < der.size(); ++i) der[i] = static_cast<unsigned char>(i * 7);
    const std::string pem = der_to_pem(der.data(), der.size());
    EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
    EXPECT_NE(pem.find("\n-----END CERTIFICATE-----\n"), std::string::npos);
    // 100 bytes: two full lines of 48 bytes (64 characters) and one of 4 bytes (8 characters)
    EXPECT_EQ(pem.size(), 28 + 65 + 65 + 9 + 26u);
}

// The system roots reach each handle as a folder OpenSSL reads by subject; a root in such a folder
// alone makes a server it signed trusted, and certificates whose subjects share a hash each keep a
// file of their own.
TEST(TlsTrust, RootsFolderTrustsWhatItHolds) {
    QM_REQUIRE_PEERS();
    std::ifstream in(test_peers().ca_file, std::ios::binary);
    std::ostringstream ca;
    ca << in.rdbuf();
    ASSERT_FALSE(ca.str().empty());
    const std::filesystem::path parent = std::filesystem::temp_directory_path() / ("roots-test-" + scripted::run_tag());
    std::filesystem::create_directories(parent);
    // The same CA text twice gives two certificates with one subject, which forces the hash
    // collision that the file names below have to resolve.
    const std::string folder = write_roots_folder(ca.str() + "\n" + ca.str(), parent);
    ASSERT_NE(folder, "");
    // The folder name is taken as UTF-8, whatever narrow encoding the platform uses for paths.
    const std::filesystem::path path(std::u8string(folder.begin(), folder.end()));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to put .0 before .1.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].size(), 10u) << names[0];
    EXPECT_EQ(names[0].substr(8), ".0");
    EXPECT_EQ(names[1], names[0].substr(0, 8) + ".1");

    const std::string route = scripted::unique_path("roots");
    scripted::route("GET", route, json::array({{{"body", "trusted"}}}));
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    const std::string url = scripted::https_url(route);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);  // no bundle: only the folder may vouch for the peer
    curl_easy_setopt(curl, CURLOPT_CAPATH, folder.c_str());
    // The plus turns the lambda into a plain function pointer, which the variadic curl_easy_setopt
    // needs. Returning the full size tells curl that the body was taken; anything less would end
    // the transfer with a write error.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    // Has to go before the next check, which expects the parent to be empty.
    std::filesystem::remove_all(path);

    // text without a certificate writes nothing and leaves no folder behind
    EXPECT_EQ(write_roots_folder("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\nnot a certificate\n", parent), "");
    EXPECT_TRUE(std::filesystem::is_empty(parent));
    std::filesystem::remove_all(parent);
}
