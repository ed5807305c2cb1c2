/*
 * Checks how a paymail on some host leads to a house paymail, using scripted peers. The lookup
 * reads the host's capability document, follows its pki URL to a key and a house paymail, and
 * accepts them only when the house's id record holds the same key. The last test goes on from
 * there to an ordinals address. Tests bring up the house first, then put routes on hosts named
 * after the running test, then call the lookup and inspect both the answer and the recorded
 * requests. Those names matter because house_host, the pinned host list and the routes are shared.
 */
#include "paymail/house_handle.h"
#include "paymail/ordinals_address.h"

#include "core/service_settings.h"
#include "paymail/paymail_registry.h"
#include "paymail/paymail_test_support.h"
#include "support/test_peers.h"
#include "wallet/p2p_notices.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Two prefix digits and 64 more give 66 hex digits, the length of a compressed public key. The two
// keys differ throughout, so a mix-up cannot pass as a match.
const std::string kKey = "02" + std::string(64, 'c');
const std::string kOtherKey = "03" + std::string(64, 'd');

// A lower-case name only this test case uses, for host labels and house handles.
std::string case_tag() {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string out;
    for (char c : name) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The cut keeps a label plus this name within the 63 characters DNS allows for one host label:
    // "r0-" and 40 characters make 43.
    return out.substr(0, 40);
}

// Another paymail host of its own on the scripted peer's pinned listener (the test certificate
// covers every *.quillet.test name).
struct OtherHost {
    std::string domain;
    // The domain has to be on the pinned list before any look-up connects to it. The entry lives
    // as long as this object, so keep the object in scope until the last request to its host is
    // done.
    explicit OtherHost(const std::string& label) : domain(label + "-" + case_tag() + ".quillet.test") {
        house_pin_test_hosts.push_back(domain);
    }
    ~OtherHost() { std::erase(house_pin_test_hosts, domain); }
    std::string url(const std::string& path) const { return "https://" + domain + path; }
    void document(const json& capabilities) const {
        scripted::route_on_host(domain, "GET", "/.well-known/bsvalias",
                                json::array({{{"json", {{"bsvalias", "1.0"}, {"capabilities", capabilities}}}}}));
    }
    // Takes a whole scripted reply, such as {"json": ...} or {"body": ...}, whereas document()
    // wraps the bare capabilities itself.
    void answer(const std::string& path, const json& reply) const {
        scripted::route_on_host(domain, "GET", path, json::array({reply}));
    }
};

void id_record(const std::string& house_paymail, const json& record) {
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + house_paymail, json::array({{{"json", record}}}));
}

// A record the look-up accepts: the key together with both addresses. One row below leaves out
// tollAddress and must be refused although its key matches.
json full_record(const std::string& key) {
    return {{"pubkey", key}, {"skritAddress", kAddrZero}, {"tollAddress", kAddrGenesis}};
}

}  // namespace

TEST(HouseHandle, GrammarCandidatesAndCapabilityUrls) {
    // The grammar compares the domain with the global house_host, so the test sets a fixed one and
    // puts the old value back at the end. The checks in between are EXPECTs, which do not return
    // early and skip that.
    const std::string saved = house_host;
    house_host = "house.quillet.test";
    for (const char* ok : {"ann@house.quillet.test", "a+b_c.d-e@house.quillet.test", "7@house.quillet.test"})
        EXPECT_TRUE(is_valid_house_paymail(ok)) << ok;
    // Case is not folded here: a capital in either part is refused, as are an empty name, a
    // leading dot, a trailing hyphen, a space, another domain and a domain that merely starts with
    // the house's.
    for (const char* bad : {"@house.quillet.test", "Ann@house.quillet.test", ".ann@house.quillet.test",
                            "ann-@house.quillet.test", "ann@HOUSE.quillet.test", "ann@other.test", "a b@house.quillet.test",
                            "ann@house.quillet.test.evil"})
        EXPECT_FALSE(is_valid_house_paymail(bad)) << bad;
    // Length alone can be the reason here: 81 letters that are valid one by one, in front of the
    // right domain.
    EXPECT_FALSE(is_valid_house_paymail(std::string(81, 'a') + "@house.quillet.test"));

    std::vector<std::string> list;
    for (const char* t : {"Ann@House.Quillet.Test", "ann@house.quillet.test", "bob@elsewhere.test", "cy@house.quillet.test"})
        add_house_candidate(list, t);
    EXPECT_EQ(list, (std::vector<std::string>{"ann@house.quillet.test", "cy@house.quillet.test"}));

    json caps = {{"pki", "https://pay.ex.com/id/{alias}@{domain.tld}"},
                 {"bare", "https://pay.ex.com"},
                 {"elsewhere", "https://pay.ex.com.evil/id/{alias}"},
                 {"port", "https://pay.ex.com:8443/id"},
                 {"number", 3}};
    // Both marks are filled in: {alias} becomes ann and {domain.tld} becomes pay.ex.com.
    EXPECT_EQ(own_domain_capability_url(caps, "pki", "ann", "pay.ex.com"), "https://pay.ex.com/id/ann@pay.ex.com");
    EXPECT_EQ(own_domain_capability_url(caps, "bare", "ann", "pay.ex.com"), "https://pay.ex.com");
    for (const char* refused : {"elsewhere", "port", "number", "missing"})
        EXPECT_EQ(own_domain_capability_url(caps, refused, "ann", "pay.ex.com"), "") << refused;
    // Capabilities come from a remote host, so an array in place of an object must give an empty
    // answer and not an exception.
    EXPECT_EQ(own_domain_capability_url(json::array(), "pki", "ann", "pay.ex.com"), "");
    house_host = saved;
}

// Each row stands on a host of its own, so the rows and parallel cases never share a route.
TEST(HouseHandle, OtherHostKeyMustMatchTheHouseRecord) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string tag = case_tag();
    // The row texts carry marks because the host and handle names exist only once the loop runs. A
    // row that expects success returns the house paymail in lower case, even where the reply wrote
    // the key or the name with capitals.
    struct Row {
        const char* what;
        json capabilities;  // "{pki}" and "{dest}" stand for this row's own URLs
        // A whole scripted reply, or null to serve no pki answer. {house} stands for the row's
        // house paymail and {HOUSE} for the same one starting with a capital HH.
        json pki_reply;
        json record;        // the house id record of the row's house paymail; null: none served
        bool found;
    } rows[] = {
        {"matching key", {{"pki", "{pki}"}}, {{"json", {{"pubkey", kKey}, {"house", "{house}"}}}}, full_record(kKey), true},
        {"key case differs", {{"pki", "{pki}"}},
         {{"json", {{"pubkey", "02" + std::string(64, 'C')}, {"house", "{HOUSE}"}}}}, full_record(kKey), true},
        {"other key at the house", {{"pki", "{pki}"}}, {{"json", {{"pubkey", kKey}, {"house", "{house}"}}}},
         full_record(kOtherKey), false},
        {"record without toll address", {{"pki", "{pki}"}}, {{"json", {{"pubkey", kKey}, {"house", "{house}"}}}},
         {{"pubkey", kKey}, {"skritAddress", kAddrZero}}, false},
        {"pki on another host, numbered capability used",
         {{"pki", "https://elsewhere.quillet.test/id"}, {"0c4339ef99c2f5cc", "{pki}"}},
         {{"json", {{"pubkey", kKey}, {"house", "{house}"}}}}, full_record(kKey), true},
        {"no key in the pki reply", {{"pki", "{pki}"}}, {{"json", {{"house", "{house}"}}}}, full_record(kKey), false},
        {"pki reply not JSON", {{"pki", "{pki}"}}, {{"body", "<html>"}}, full_record(kKey), false},
        {"house at another domain", {{"pki", "{pki}"}},
         {{"json", {{"pubkey", kKey}, {"house", "someone@elsewhere.test"}}}}, nullptr, false},
        {"only a payment destination", {{"paymentDestination", "{dest}"}}, nullptr, full_record(kKey), false},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OtherHost other("r" + std::to_string(i));
        // The counter moves on here, after the host was named, so host r0 goes with handle hh0, r1
        // with hh1 and so on.
        const std::string handle = "hh" + std::to_string(i++) + "-" + tag;
        const std::string house_paymail = handle + "@" + house_host;
        const std::string pki_path = "/pki/ann", dest_path = "/dest/ann";
        // Working on the dumped text replaces a mark wherever it sits in the JSON. The inner loop
        // ends because no replacement value contains its own mark.
        std::string doc = row.capabilities.dump();
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{pki}", other.url(pki_path)},
                                          std::pair<std::string, std::string>{"{dest}", other.url(dest_path)}})
            for (size_t at; (at = doc.find(mark)) != std::string::npos;) doc.replace(at, mark.size(), value);
        other.document(json::parse(doc));
        if (!row.pki_reply.is_null()) {
            std::string reply = row.pki_reply.dump();
            // Replacing the first two characters works because each handle begins with "hh":
            // hh1-... turns into HH1-..., the same paymail in another case.
            for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{house}", house_paymail},
                                              std::pair<std::string, std::string>{"{HOUSE}", "HH" + house_paymail.substr(2)}})
                for (size_t at; (at = reply.find(mark)) != std::string::npos;) reply.replace(at, mark.size(), value);
            other.answer(pki_path, json::parse(reply));
        }
        // This route would hand out the right house paymail in every row, so a look-up that fell
        // back to it would break the last row's empty result as well as the request check below.
        other.answer(dest_path, {{"json", {{"house", house_paymail}, {"address", kAddrGenesis}}}});
        if (!row.record.is_null()) id_record(house_paymail, row.record);
        EXPECT_EQ(house_handle_for_paymail("ann@" + other.domain), row.found ? house_paymail : "");
        // An identity look-up never asks for a payment destination.
        EXPECT_TRUE(scripted::requests(dest_path).empty());
    }
}

TEST(HouseHandle, RefusedWithoutAnyRequest) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string tag = case_tag();
    // Each text fails before any connection: the house's own domain, capitals in the name or the
    // host, an empty part, no @ at all, and slashes that could alter a URL path.
    for (const std::string& text : std::vector<std::string>{"ann@" + house_host, "Ann@x-" + tag + ".quillet.test", "ann@X-" + tag + ".quillet.test",
                                    std::string("ann@"), "@x-" + tag + ".quillet.test", std::string("ann"), "../a@x-" + tag + ".quillet.test",
                                    "ann@x-" + tag + ".quillet.test/evil"})
        EXPECT_EQ(house_handle_for_paymail(text), "") << text;
    // Every recorded request is scanned, and none may have gone to a host name that carries this
    // test's tag.
    for (const auto& r : scripted::requests("/"))
        EXPECT_EQ(r["headers"]["host"].get<std::string>().find(tag), std::string::npos) << r["path"];
}

TEST_F(RegistryTest, OrdinalsAddressOfARecipient) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string tag = case_tag();
    {
        // Notices are global and guarded by this mutex. Clearing them first lets the later
        // emptiness check speak for this test alone.
        std::lock_guard<std::mutex> lock(p2p_notice_mutex);
        p2p_notices.clear();
    }
    // Another host whose identity holds a house paymail with an ordinals address.
    OtherHost other("ord");
    const std::string handle = "oa-" + tag, house_paymail = handle + "@" + house_host;
    // The document also offers two payment routes. They are there so that the checks below can
    // show that finding an ordinals address asks neither of them.
    other.document({{"pki", other.url("/pki/{alias}")},
                    {"paymentDestination", other.url("/dest/{alias}")},
                    {"2a40af698840", other.url("/p2p/{alias}")}});
    other.answer("/pki/ann", {{"json", {{"pubkey", kKey}, {"house", house_paymail}}}});
    id_record(house_paymail, full_record(kKey));
    // The two addresses differ, so the result shows that ordAddress was taken and not the payment
    // address.
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/address/" + house_paymail,
                            json::array({{{"json", {{"address", kAddrZero}, {"ordAddress", kAddrOther}}}}}));
    std::string error;
    // The leading space and the capital A must be cleaned up first, since only /pki/ann has an
    // answer.
    EXPECT_EQ(ordinals_address_for(" Ann@" + other.domain, "me@" + house_host, error), kAddrOther);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(scripted::requests("/dest/").empty());
    EXPECT_TRUE(scripted::requests("/p2p/").empty());
    {
        std::lock_guard<std::mutex> lock(p2p_notice_mutex);
        EXPECT_TRUE(p2p_notices.empty());
    }

    // The same host speaking for another key than the house's record: no address.
    other.answer("/pki/bob", {{"json", {{"pubkey", kOtherKey}, {"house", house_paymail}}}});
    EXPECT_EQ(ordinals_address_for("bob@" + other.domain, "", error), "");
    EXPECT_EQ(error, "That name has no ordinals address on the house paymail.");

    // A house-domain recipient (any case) goes through the wallet's handle lookup.
    EXPECT_EQ(ordinals_address_for(handle + "@" + house_host, "", error), "");
    EXPECT_EQ(error, "no Vorn wallet. Create first.");
    load_test_identity(test_identity_key());
    // The whole recipient goes to capitals, domain included; digits and hyphens stay as they are.
    std::string upper = handle + "@" + house_host;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    EXPECT_EQ(ordinals_address_for(upper, "", error), kAddrOther);
    // The variable still held the wallet sentence from the call before, so an empty value shows
    // that success clears it.
    EXPECT_EQ(error, "");
}
