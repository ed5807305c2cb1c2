/*
 * Checks the steps that turn a name into an address, from URL helpers and the paymail GET up to
 * the wallet's own entry point. A name is looked up in the local registry first; what that cannot
 * answer goes to the house and then to a loopback endpoint, and only the house's ordinals answer
 * is kept. The last test feeds quota replies to the role refresh. The network tests need the house
 * up before they build a path or route, because both read the global house_host.
 */
#include "paymail/house_lookups.h"

#include "core/service_settings.h"
#include "paymail/paymail_http.h"
#include "paymail/paymail_registry.h"
#include "paymail/paymail_test_support.h"
#include "support/test_peers.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// A handle only this test case uses, so parallel cases never share the house's routes.
std::string own_handle(const std::string& tag) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = tag + "-" + info->name();
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The tag stands in front, so the cut at 60 characters can shorten the test name but not
    // remove what tells two handles of one test apart.
    return name.substr(0, 60);
}

std::string address_path(const std::string& handle) { return "/api/bsvalias/address/" + handle + "@" + house_host; }

int requests_for(const std::string& path, const std::string& local_prefix) {
    int n = 0;
    for (const auto& r : scripted::requests(path))
        if (r["path"] == path && r["local"].get<std::string>().rfind(local_prefix, 0) == 0) ++n;
    return n;
}

}  // namespace

TEST(PaymailHttp, OnlyExactLoopbackHostsSkipVerificationAndSegmentsAreEncoded) {
    // The host must match as a whole and end at a port, slash, question mark or the end of the
    // text. Longer names with the same beginning, plain http and a user part before the host are
    // refused, since a match switches certificate verification off.
    const std::pair<const char*, bool> urls[] = {
        {"https://127.0.0.1:25443/api", true}, {"https://localhost/x", true},    {"https://localhost", true},
        {"https://127.0.0.1?q", true},         {"https://localhost.evil.test/", false},
        {"https://127.0.0.10/", false},        {"https://localhostx:1/", false}, {"http://127.0.0.1/", false},
        {"https://user@localhost/", false}};
    for (const auto& [url, loopback] : urls) EXPECT_EQ(is_loopback_https_url(url), loopback) << url;
    EXPECT_EQ(url_path_segment("ann+x@tarrowick.com"), "ann+x@tarrowick.com");
    // Dots stay, but each slash becomes %2F, so the text remains one path segment and cannot climb
    // out of it. The percent sign is encoded too, as %25, so existing text cannot pass for an
    // escape.
    EXPECT_EQ(url_path_segment("../a b/%?#"), "..%2Fa%20b%2F%25%3F%23");
}

TEST(PaymailHttp, AnswersRedirectsAndOversizedReplies) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string ok = scripted::unique_path("ok"), missing = scripted::unique_path("missing");
    const std::string to_http = scripted::unique_path("to-http"), big = scripted::unique_path("big");
    const std::string hop = scripted::unique_path("hop");
    scripted::route("GET", ok, json::array({{{"json", {{"a", 1}}}}}));
    scripted::route("GET", missing, json::array({{{"status", 404}, {"body", "gone"}}}));
    // {http} stands for the peer's plain-text address and {https} for its TLS one, so the two
    // redirects differ just in whether they leave TLS.
    scripted::route("GET", to_http, json::array({{{"redirect", "{http}" + ok}}}));
    scripted::route("GET", hop, json::array({{{"redirect", "{https}" + ok}}}));
    // 10 shifted left by 20 is 10,485,760 bytes, more than the client accepts for one reply.
    scripted::route("GET", big, json::array({{{"body", std::string(10u << 20, 'x')}}}));
    const std::string at_house = "https://" + house_host;
    std::string body, error;
    EXPECT_TRUE(paymail_http_get(at_house + ok, body, error)) << error;
    EXPECT_EQ(body, "{\"a\":1}");
    EXPECT_FALSE(paymail_http_get(at_house + missing, body, error));
    EXPECT_EQ(error, "HTTP 404");
    // A failed status still hands back the page, so a caller can read what the server said.
    EXPECT_EQ(body, "gone");
    EXPECT_FALSE(paymail_http_get(at_house + to_http, body, error));
    EXPECT_FALSE(error.empty());
    // The count has to be taken here: the one request is the first GET above, and the redirect and
    // loopback calls below ask for the same path again.
    EXPECT_TRUE(scripted::requests(ok).size() == 1u);  // the plain-text address was never asked
    EXPECT_FALSE(paymail_http_get(at_house + big, body, error));
    EXPECT_FALSE(error.empty());
    // A verified host may redirect; the unverified loopback address may not send us on.
    EXPECT_TRUE(paymail_http_get(at_house + hop, body, error)) << error;
    const std::string loop = "https://127.0.0.1:" + std::to_string(test_peers().https_port);
    // The plain path works over loopback, so the failure that follows is due to the redirect
    // alone.
    EXPECT_TRUE(paymail_http_get(loop + ok, body, error)) << error;
    EXPECT_FALSE(paymail_http_get(loop + hop, body, error));
    // The redirect's own status comes back as the error, which shows that it was not followed.
    EXPECT_EQ(error, "HTTP 302");
}

TEST_F(RegistryTest, LocalResolutionUsesTheRegistryAndNamesTheHandleToAsk) {
    // In the registry "ann" has two different addresses, so the ordinals flag is visible in the
    // result, while the address of "bad" fails its checksum.
    put_file(path, R"({"names": {"ann": {"address": ")" + kAddrZero + R"(", "ordAddress": ")" + kAddrOther +
                       R"("}, "bad": {"address": "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMX"}}})");
    struct Case {
        std::string text;
        bool ordinals;
        // Each row sets just one of these three: an address found locally, a handle to ask the
        // house for, or a sentence for the user. "bad" is in the registry, yet its broken address
        // is not used and the name goes to remote. A 1-address with a bad checksum is likewise
        // passed on as a handle, with its case kept.
        std::string address, remote, error;
    } cases[] = {
        {" \t", false, "", "", "enter a handle, paymail, or 1-address."},
        {kAddrGenesis, true, kAddrGenesis, "", ""},
        {"  $ANN@" + house_host + " ", false, kAddrZero, "", ""},
        {"ann", true, kAddrOther, "", ""},
        {"bad", false, "", "bad", ""},
        {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMX", false, "", "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMX", ""},  // bad checksum
        {"ann@elsewhere.test", false, "", "", "use a 1-address or an @" + house_host + " paymail."},
    };
    for (const Case& c : cases) {
        std::string error, remote;
        EXPECT_EQ(resolve_local_recipient(c.text, error, c.ordinals, remote), c.address) << c.text;
        EXPECT_EQ(remote, c.remote) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST_F(RegistryTest, HouseThenLoopbackAndOnlyTheHouseItselfIsKept) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    // Three handles, one for each outcome: answered by the house, completed by the loopback
    // endpoint, and failed at both.
    const std::string ann = own_handle("ann"), ord = own_handle("ord"), none = own_handle("none");
    const std::string loop_host = "127.0.0.1";
    // ann: the house answers. ord: the house has only "address", the loopback endpoint "ordAddress".
    // none: the house fails with a page that does not parse, the loopback endpoint with 500.
    scripted::route_on_host(house_host, "GET", address_path(ann),
                            json::array({{{"json", {{"address", kAddrZero}, {"ordAddress", kAddrOther}}}}}));
    scripted::route_on_host(house_host, "GET", address_path(ord), json::array({{{"json", {{"address", kAddrZero}}}}}));
    scripted::route_on_host(loop_host, "GET", address_path(ord),
                            json::array({{{"json", {{"address", kAddrZero}, {"ordAddress", kAddrGenesis}}}}}));
    scripted::route_on_host(house_host, "GET", address_path(none), json::array({{{"body", "<html>busy</html>"}}}));
    scripted::route_on_host(loop_host, "GET", address_path(none), json::array({{{"status", 500}}}));

    std::string error;
    EXPECT_EQ(resolve_house_handle(ann, false, error), kAddrZero);
    EXPECT_EQ(error, "");
    EXPECT_EQ(resolve_house_handle(ann, true, error), kAddrOther);
    // Reads what the call before it kept, without a handle look-up in between.
    EXPECT_EQ(ord_address_for_name(ann), kAddrOther);

    EXPECT_EQ(resolve_house_handle(ord, true, error), kAddrGenesis);
    // The house was asked first and once; its reply without ordAddress is what sent the look-up on
    // to loopback.
    EXPECT_EQ(requests_for(address_path(ord), test_peers().house_ip + ":"), 1);
    EXPECT_EQ(ord_address_for_name(ord), "");  // the loopback answer is not kept

    EXPECT_EQ(resolve_house_handle(none, false, error), "");
    EXPECT_EQ(error, "could not resolve " + none + "@" + house_host);
    EXPECT_EQ(resolve_house_handle(none, true, error), "");
    EXPECT_EQ(error, "no ordinals address for " + none + "@" + house_host);
    // Two failed calls give two loopback requests, so a failure is not remembered and the next
    // call asks again.
    EXPECT_EQ(requests_for(address_path(none), "127.0.0.1:"), 2);

    // Text outside the paymail grammar never reaches the house.
    EXPECT_EQ(resolve_house_handle("../admin", false, error), "");
    EXPECT_EQ(error, "could not resolve ../admin@" + house_host);
    EXPECT_TRUE(scripted::requests("/api/bsvalias/address/..").empty());

    // A bare handle through the wallet entry: registry first, then the house with the lock released.
    load_test_identity(test_identity_key());
    // The entry point takes the caller's lock and lets go of it during the request. The mutex is
    // recursive, so this must be the thread's only hold, or other threads would stay blocked for
    // the whole look-up.
    std::unique_lock<std::recursive_mutex> lock(wallet_mutex);
    EXPECT_EQ(tw_vorn_resolve_handle(lock, "  @" + ann, error, false), kAddrZero);
    // The lock must be held again on return, because the caller goes on as its owner.
    EXPECT_TRUE(lock.owns_lock());
}

TEST_F(RegistryTest, WithoutAHouseLookupsEndInTheirSentences) {
    const std::string saved = house_host;
    house_host.clear();
    std::string error;
    EXPECT_EQ(resolve_house_handle("ann", false, error), "");
    // With no house the sentence is still built the usual way, so nothing follows the @.
    EXPECT_EQ(error, "could not resolve ann@");
    // An identity is loaded so that the empty house_host is the one reason for not asking.
    load_test_identity(test_identity_key());
    refresh_paymail_role();  // nothing to ask
    // A refresh that asked nobody must not create the registry file either.
    EXPECT_FALSE(path_exists(path));
    house_host = saved;
}

TEST_F(RegistryTest, TheRoleComesFromTheQuotaReply) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string key = test_identity_key();
    const std::string quota = "/api/paymail/quota/" + key;
    load_test_identity(test_identity_key(true));
    // The replies are served in order, one per request, so the sequence of refreshes below has to
    // follow this list.
    scripted::route_on_host(house_host, "GET", quota,
                            json::array({{{"json", {{"role", "Dev"}}}},
                                         {{"json", {{"role", 5}}}},
                                         {{"body", "not json"}},
                                         {{"json", json::array({"role"})}},
                                         {{"json", {{"quota", 10}}}}}));
    refresh_paymail_role();
    // The role is stored in lower case: "Dev" becomes "dev".
    EXPECT_EQ(host_role(), "dev");
    for (int i = 0; i < 3; ++i) {  // a number, a page that does not parse and an array change nothing
        refresh_paymail_role();
        EXPECT_EQ(host_role(), "dev");
    }
    refresh_paymail_role();  // no "role" at all: the default role
    EXPECT_EQ(host_role(), "");
    // One valid role, three unusable replies and one without a role make five. The route is set
    // under the plain form of the key while the wallet was loaded with the other form.
    ASSERT_EQ(scripted::requests(quota).size(), 5u);  // asked with the key in lower case

    // Replacing four characters keeps the key's length, so the non-hex letters are what stops the
    // request.
    load_test_identity("02zz" + key.substr(4));  // not hex: no request
    refresh_paymail_role();
    EXPECT_EQ(scripted::requests("/api/paymail/quota/02zz").size(), 0u);
}
