/*
 * Tests how a paymail becomes a payable address, first rule by rule on plain values and then end
 * to end through a scripted host. A domain's capability document supplies URL templates, which are
 * filled with alias and domain and used only if they stay on an accepted host. The p2p endpoint is
 * tried first, and the basic one takes over when p2p is absent or refuses. Outputs in a reply must
 * add up to the amount asked for and be P2PKH scripts. A p2p success may also file a notice in the
 * shared p2p_notices, which is guarded by a mutex and cleared between cases.
 */
#include "paymail/bsvalias.h"

#include "core/service_settings.h"
#include "paymail/paymail_test_support.h"
#include "support/test_peers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/p2p_notices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// A P2PKH script is 76a914, a 20-byte hash and 88ac. p2pkh_address encodes the same filled hash,
// so a script made with 7 must come back as the address made with 7.
std::string p2pkh_hex(uint8_t fill) { return "76a914" + hex_encode(Bytes(20, fill)) + "88ac"; }
std::string p2pkh_address(uint8_t fill) { return base58check_encode(0, Bytes(20, fill)); }

// Type 33 is DNS SRV. A null target gives a record marked as having none, with an empty text in
// its place.
SrvRecord srv(const char* target, uint16_t priority, uint16_t port = 443, uint16_t type = 33) {
    SrvRecord r;
    r.type = type;
    r.has_target = target != nullptr;
    r.target = target ? target : "";
    r.priority = priority;
    r.port = port;
    return r;
}

}  // namespace

TEST(BsvaliasRules, DomainsAliasesTemplatesAndHosts) {
    for (const char* ok : {"a.b", "pay.example.com", "x-y.example", "A1.B2"}) EXPECT_TRUE(is_paymail_domain(ok)) << ok;
    for (const char* bad : {"ab", "localhost", ".a.b", "a.b.", "a..b", "a_b.c", "a b.c", "a.b:443", "a.b/x", "h\xc3\xa9.de"})
        EXPECT_FALSE(is_paymail_domain(bad)) << bad;
    // 2 + 252 makes 254 characters, one more than a DNS name may have.
    EXPECT_FALSE(is_paymail_domain("a." + std::string(252, 'b')));
    for (const char* ok : {"a", "Ann.Lee_1+tag-x"}) EXPECT_TRUE(is_paymail_alias(ok)) << ok;
    // Slashes, percent signs and braces are refused because the alias is put into URL templates,
    // where they would be read as path steps, escapes or placeholders.
    for (const char* bad : {"", "a b", "a/b", "a@b", "a%40", "{alias}"}) EXPECT_FALSE(is_paymail_alias(bad)) << bad;
    EXPECT_FALSE(is_paymail_alias(std::string(65, 'a')));

    EXPECT_EQ(fill_capability_template("https://h/{alias}/{domain.tld}/{alias}", "ann", "ex.com"),
              "https://h/ann/ex.com/ann");
    EXPECT_EQ(fill_capability_template("https://h/fixed", "ann", "ex.com"), "https://h/fixed");
    // Only exact placeholders are replaced: in {{alias}} the outer braces stay and give {ann}, the
    // next two become ann and ex.com, and {x} and the unclosed {alias are copied as they are.
    EXPECT_EQ(fill_capability_template("{{alias}}{alias}{domain.tld}{x}{alias", "ann", "ex.com"),
              "{ann}annex.com{x}{alias");
    EXPECT_EQ(fill_capability_template("https://h/{domain.tld", "ann", "ex.com"), "https://h/{domain.tld");

    // The host must match in full, so a user part, upper case or a longer name that merely starts
    // with it fails, and port 443 is refused even though it is the https default.
    const std::tuple<const char*, const char*, bool> hosts[] = {
        {"https://pay.ex.com/api", "pay.ex.com", true},    {"https://pay.ex.com", "pay.ex.com", true},
        {"https://pay.ex.com:443/api", "pay.ex.com", false}, {"https://u@pay.ex.com/api", "pay.ex.com", false},
        {"http://pay.ex.com/api", "pay.ex.com", false},      {"https://pay.ex.com.evil/api", "pay.ex.com", false},
        {"https://PAY.ex.com/api", "pay.ex.com", false},     {"https:///x", "", false}};
    for (const auto& [url, host, on] : hosts) EXPECT_EQ(capability_url_on_host(url, host), on) << url;

    json caps = {{"2a40af698840", "https://srv.ex.com/p2p/{alias}@{domain.tld}"},
                 {"paymentDestination", "https://ex.com/basic/{alias}"},
                 {"5f1323cddf31", "https://other.host/receive/{alias}"},
                 {"bad", 7}};
    // Two hosts are accepted, the SRV target srv.ex.com and the paymail's own ex.com, which is why
    // the next line passes. A third host, a value that is not text, a missing key and a document
    // that is not an object each give an empty URL.
    EXPECT_EQ(capability_url(caps, "2a40af698840", "ann", "ex.com", "srv.ex.com"), "https://srv.ex.com/p2p/ann@ex.com");
    EXPECT_EQ(capability_url(caps, "paymentDestination", "ann", "ex.com", "srv.ex.com"), "https://ex.com/basic/ann");
    EXPECT_EQ(capability_url(caps, "5f1323cddf31", "ann", "ex.com", "srv.ex.com"), "");
    EXPECT_EQ(capability_url(caps, "bad", "ann", "ex.com", "srv.ex.com"), "");
    EXPECT_EQ(capability_url(caps, "missing", "ann", "ex.com", "srv.ex.com"), "");
    EXPECT_EQ(capability_url(json::array(), "2a40af698840", "ann", "ex.com", "srv.ex.com"), "");
}

TEST(BsvaliasRules, SrvRecordWalk) {
    // The lowest priority number wins whatever the order of the records, and among equals the
    // later one. Records of another type, on another port, without a target or with an invalid
    // name are passed over. 65535 is the highest number the field can hold and must still be
    // picked when it is the only usable record. The result is in lower case without the final dot.
    struct Case {
        std::vector<SrvRecord> records;
        std::string target;
    } cases[] = {
        {{}, ""},
        {{srv("Pay.Example.COM.", 10)}, "pay.example.com"},
        {{srv("pay.example.com", 10, 8443)}, ""},
        {{srv("bad_name.example.com", 5), srv("ok.example.com", 5)}, "ok.example.com"},
        {{srv("first.example.com", 5), srv("later.example.com", 5)}, "later.example.com"},
        {{srv("low.example.com", 1), srv("high.example.com", 9)}, "low.example.com"},
        {{srv("high.example.com", 9), srv("low.example.com", 1)}, "low.example.com"},
        {{srv(nullptr, 1), srv("a.example.com", 3, 443, 5), srv("b.example.com", 65535)}, "b.example.com"},
        {{srv("x..", 1)}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_bsvalias_srv_target(c.records), c.target) << c.target;
}

TEST(BsvaliasRules, DestinationReplies) {
    auto outputs = [](int n, int64_t sats, const std::string& script) {
        json list = json::array();
        for (int i = 0; i < n; ++i) list.push_back({{"satoshis", sats}, {"script", script}});
        return json{{"outputs", list}}.dump();
    };
    const std::string good = p2pkh_hex(7), addr = p2pkh_address(7);
    const std::string none = "that paymail host did not return a payment address";
    const std::string other = "that paymail host returned a different amount";
    // The amount asked for is 1. The output count is checked before the sum: 21 outputs report too
    // many although their sum is wrong as well. 18446744073709551615 is 2^64 - 1, which would turn
    // into -1 in a signed 64-bit amount. Without outputs, a text output script is used, or else an
    // address. A count of 0 demands that found is empty after an error.
    struct Case {
        std::string reply, error;
        size_t count;
    } cases[] = {
        {outputs(1, 1, good), "", 1},
        {outputs(21, 1, good), "that paymail host asked for too many outputs", 0},
        {outputs(2, 1, good), other, 0},
        {outputs(1, 2, good), other, 0},
        {outputs(1, 0, good), other, 0},
        {outputs(1, -1, good), other, 0},
        {R"({"outputs":[{"satoshis":18446744073709551615,"script":"x"}]})", other, 0},
        {outputs(1, 1, "76a91400"), none, 0},
        {outputs(1, 1, "a914" + hex_encode(Bytes(20, 1)) + "87"), none, 0},
        {R"({"outputs":[]})", none, 0},
        {R"({"outputs":[5]})", none, 0},
        {R"({"outputs":[{"satoshis":"1","script":")" + good + R"("}]})", none, 0},
        {R"({"outputs":[{"satoshis":1,"script":7}]})", none, 0},
        {R"({"output":")" + good + R"("})", "", 1},
        {R"({"output":"00"})", none, 0},
        {R"({"output":7,"address":")" + addr + R"("})", "", 1},
        {R"({"address":")" + addr + R"("})", "", 1},
        {R"({"address":"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMX"})", none, 0},
        {"<html>Not Found</html>", none, 0},
        {"[1]", none, 0},
    };
    for (const Case& c : cases) {
        std::vector<PaymailOutput> found;
        std::string error;
        EXPECT_EQ(parse_p2p_destination(c.reply, 1, found, error), c.error.empty()) << c.reply.substr(0, 80);
        EXPECT_EQ(error, c.error) << c.reply.substr(0, 80);
        ASSERT_EQ(found.size(), c.count) << c.reply.substr(0, 80);
        if (c.count) {
            EXPECT_EQ(found[0].address, addr);
            // Replies with only an output or an address name no amount, so the 1 here is the
            // amount asked for.
            EXPECT_EQ(found[0].sats, 1);
        }
    }
    std::vector<PaymailOutput> found;
    std::string error;
    // The sum is compared, not each output: three outputs of 1 satisfy a request for 3.
    EXPECT_TRUE(parse_p2p_destination(outputs(3, 1, good), 3, found, error)) << error;
    EXPECT_EQ(found.size(), 3u);
}

// The paymail host is the scripted peer under the house's "www." name (pinned to its listener on
// port 443); one case sets one capability document after another, so no other case shares it.
TEST(Bsvalias, DestinationsFromAPaymailHost) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string domain = "www." + house_host;
    const std::string base = "https://" + domain;
    const std::string p2p = scripted::unique_path("p2p/"), basic = scripted::unique_path("basic/");
    const std::string receive = scripted::unique_path("receive/");
    const std::string good = p2pkh_hex(9), addr = p2pkh_address(9);
    auto set_document = [&](const json& reply) {
        scripted::route_on_host(domain, "GET", "/.well-known/bsvalias", json::array({reply}));
    };
    auto caps = [&](json c) { return json{{"json", {{"bsvalias", "1.0"}, {"capabilities", c}}}}; };
    auto outputs_reply = [](int n, int64_t sats, const std::string& script) {
        json list = json::array();
        for (int i = 0; i < n; ++i) list.push_back(json{{"satoshis", sats}, {"script", script}});
        return json{{"outputs", list}};
    };
    json with_reference = outputs_reply(1, 1, good);
    with_reference["reference"] = "ref-1";
    // The path ends in ann@ and the domain, which is what {alias}@{domain.tld} expands to; a
    // template filled wrongly would miss the route.
    auto answer = [&](const std::string& path, const json& reply) {
        scripted::route_on_host(domain, "POST", path + "ann@" + domain, json::array({reply}));
    };
    {
        std::lock_guard<std::mutex> lock(p2p_notice_mutex);
        p2p_notices.clear();
    }
    // The rows fix when the basic endpoint may step in: after a 500 from p2p or when the p2p URL
    // lies on another host, but not after p2p answered with a script that is not P2PKH, where the
    // error is final. A notice is expected only in the first row, which has both a reference and a
    // receive endpoint.
    struct Case {
        const char* what;
        json document, p2p_reply, basic_reply;
        std::string sender, address, error;
        bool notice;
    } cases[] = {
        {"p2p with a reference and a receive endpoint",
         caps({{"2a40af698840", base + p2p + "{alias}@{domain.tld}"},
               {"5f1323cddf31", base + receive + "{alias}@{domain.tld}"}}),
         {{"json", with_reference}}, nullptr,
         "me@" + house_host, addr, "", true},
        {"p2p of 21 outputs", caps({{"2a40af698840", base + p2p + "{alias}@{domain.tld}"}}),
         {{"json", outputs_reply(21, 1, good)}}, nullptr, "", "", "that paymail host asked for too many outputs", false},
        {"p2p refused, basic by address", caps({{"2a40af698840", base + p2p + "{alias}@{domain.tld}"},
                                                {"paymentDestination", base + basic + "{alias}@{domain.tld}"}}),
         {{"status", 500}}, {{"json", {{"address", addr}}}}, "", addr, "", false},
        {"p2p on another host is dropped", caps({{"2a40af698840", "https://localhost/p2p/{alias}"},
                                                 {"paymentDestination", base + basic + "{alias}@{domain.tld}"}}),
         nullptr, {{"json", {{"output", good}}}}, "", addr, "", false},
        {"a script that is not P2PKH does not fall back",
         caps({{"2a40af698840", base + p2p + "{alias}@{domain.tld}"},
               {"paymentDestination", base + basic + "{alias}@{domain.tld}"}}),
         {{"json", outputs_reply(1, 1, "6a0131")}}, {{"json", {{"address", addr}}}}, "", "",
         "that paymail host did not return a payment address", false},
        {"a different amount", caps({{"paymentDestination", base + basic + "{alias}@{domain.tld}"}}), nullptr,
         {{"json", outputs_reply(1, 2, good)}}, "", "",
         "that paymail host returned a different amount", false},
        {"no capabilities", {{"json", {{"bsvalias", "1.0"}}}}, nullptr, nullptr, "", "", "could not resolve ann@" + domain,
         false},
        {"a page that is not JSON", {{"body", "<html>hello</html>"}}, nullptr, nullptr, "", "",
         "could not resolve ann@" + domain, false},
        {"a 10 MB document", {{"json", {{"capabilities", {{"pad", std::string(10u << 20, 'x')}}}}}}, nullptr, nullptr, "",
         "", "could not resolve ann@" + domain, false},
        {"a redirect to plain http", {{"redirect", "{http}/.well-known/bsvalias"}}, nullptr, nullptr, "", "",
         "could not resolve ann@" + domain, false},
        {"wrong types", caps({{"2a40af698840", 5}, {"paymentDestination", json::array()}}), nullptr, nullptr, "", "",
         "could not resolve ann@" + domain, false},
        {"a template without the alias", caps({{"paymentDestination", base + basic + "ann@" + domain}}), nullptr,
         {{"json", {{"address", addr}}}}, "", addr, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_document(c.document);
        // A null reply becomes a 404, because the route scripted for the previous case would
        // otherwise go on answering.
        if (!c.p2p_reply.is_null()) answer(p2p, c.p2p_reply);
        else answer(p2p, {{"status", 404}});
        if (!c.basic_reply.is_null()) answer(basic, c.basic_reply);
        else answer(basic, {{"status", 404}});
        // The log grows over all cases, so only the difference shows whether this one asked the
        // basic endpoint.
        const size_t basic_before = scripted::requests(basic).size();
        std::string error;
        EXPECT_EQ(resolve_paymail_destination("ann", domain, c.sender, error), c.address);
        EXPECT_EQ(error, c.error);
        // Locked only after the resolve has returned, which leaves it free to take the same mutex
        // while filing a notice.
        std::lock_guard<std::mutex> lock(p2p_notice_mutex);
        auto notice = p2p_notices.find(addr);
        EXPECT_EQ(notice != p2p_notices.end(), c.notice);
        if (c.notice && notice != p2p_notices.end()) {
            EXPECT_EQ(notice->second.receiver_url, base + receive + "ann@" + domain);
            EXPECT_EQ(notice->second.reference, "ref-1");
            EXPECT_EQ(notice->second.sender, c.sender);
            EXPECT_EQ(notice->second.sats, 1);
        }
        // The cases share one address as key, so the first case's notice would otherwise be found
        // again in the next.
        p2p_notices.clear();
        // The row is found by its text, so the wording here and in the table must change together.
        if (std::string(c.what) == "a script that is not P2PKH does not fall back") {
            EXPECT_EQ(scripted::requests(basic).size(), basic_before);
        }
    }

    // The two request bodies.
    json asked = scripted::requests(p2p);
    ASSERT_FALSE(asked.empty());
    // The resolver asks for a single satoshi, which is why one output of 1 passes in the table and
    // one of 2 is a different amount.
    EXPECT_EQ(asked[0]["body"], "{\"satoshis\":1}");
    EXPECT_EQ(asked[0]["headers"]["content-type"], "application/json");
    json basics = scripted::requests(basic);
    ASSERT_FALSE(basics.empty());
    json body = json::parse(basics[0]["body"].get<std::string>(), nullptr, false);
    EXPECT_EQ(body["amount"], 1);
    EXPECT_EQ(body["purpose"], "payment");
    // The name payer stands in for an empty sender: the rows that reach the basic endpoint pass
    // none.
    EXPECT_EQ(body["senderName"], "payer");
    EXPECT_EQ(body["senderHandle"], "payer");
    EXPECT_TRUE(body["dt"].is_number_integer());
    // nlohmann's json sorts object keys alphabetically, so the parsed body dumps back to the same
    // text only if it was sent in that order and without blanks.
    EXPECT_EQ(body.dump(), basics[0]["body"]);  // compact, keys in order

    // The entry: a paymail at another host goes this way, a bad one or a bare handle without a wallet not.
    reset_wallet_globals();
    set_document(caps({{"paymentDestination", base + basic + "{alias}@{domain.tld}"}}));
    answer(basic, {{"json", {{"address", addr}}}});
    std::string error;
    // The blanks and the $ are stripped and Ann is lowered to ann, since the basic route is
    // scripted for ann@ and the domain.
    EXPECT_EQ(tw_vorn_resolve_recipient("  $Ann@" + domain + " ", "", error), addr);
    EXPECT_EQ(tw_vorn_resolve_recipient("a b@" + domain, "", error), "");
    EXPECT_EQ(error, "could not resolve that paymail");
    EXPECT_EQ(tw_vorn_resolve_recipient("ann@localhost", "", error), "");
    EXPECT_EQ(error, "could not resolve that paymail");
    EXPECT_EQ(tw_vorn_resolve_recipient("ann", "", error), "");
    EXPECT_EQ(error, "no Vorn wallet. Create first.");
    // A paymail at the house ends in the same wallet error as the bare handle above, unlike the
    // one at another host, which resolved without a wallet.
    EXPECT_EQ(tw_vorn_resolve_recipient("ann@" + house_host, "", error), "");
    EXPECT_EQ(error, "no Vorn wallet. Create first.");
    // Trimming leaves nothing here, and that gets its own message, not the one for a bad paymail.
    EXPECT_EQ(tw_vorn_resolve_recipient(" \r\n", "", error), "");
    EXPECT_EQ(error, "enter a handle, paymail, or 1-address.");
}
