// Skrit recipients: the toll fields of a house id record, and the record read from the scripted
// house peer on its pinned address.
#include "letters/skrit_recipients.h"

#include "core/service_settings.h"
#include "support/test_peers.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Points the house at the scripted peer's pinned listener for the life of the object.
struct HouseAtPeer {
    std::string host = house_host, ip = house_ipv4;
    HouseAtPeer() {
        house_host = test_peers().house_host;
        house_ipv4 = test_peers().house_ip;
    }
    ~HouseAtPeer() {
        house_host = host;
        house_ipv4 = ip;
    }
};

#define QM_REQUIRE_HOUSE()                                                              \
    do {                                                                                \
        QM_REQUIRE_PEERS();                                                             \
        if (test_peers().house_ip.empty()) GTEST_SKIP() << "no pinned house listener";  \
    } while (0)

// A handle only this test case uses, so parallel cases never share the house's routes.
std::string case_handle(const std::string& what) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = what + "-" + info->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '-';
    return name;
}

void answer_id(const std::string& paymail, const json& replies) {
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + paymail, replies);
}

size_t id_requests(const std::string& paymail) { return scripted::requests("/api/bsvalias/id/" + paymail).size(); }

}  // namespace

TEST(SkritRecipients, TollFieldsOfARecord) {
    struct Case {
        const char* record;
        bool ok;
        int64_t min;
    };
    const Case cases[] = {
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":250})", true, 250},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":"250"})", true, 250},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":" +42 sats"})", true, 42},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":""})", true, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":"lots"})", true, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":99.9})", true, 99},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":100000000})", true, 100000000},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":1e30})", true, INT64_MAX},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":"99999999999999999999999"})", true, INT64_MAX},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":"-5"})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":-1})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":null})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":true})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":[1]})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T"})", false, 0},
        {R"({"skritAddress":"","tollAddress":"1T","skritMin":1})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":7,"skritMin":1})", false, 0},
        {R"({"tollAddress":"1T","skritMin":1})", false, 0},
        {R"(["skritAddress","tollAddress","skritMin"])", false, 0},
    };
    for (const Case& c : cases) {
        std::string skrit = "kept", toll = "kept";
        int64_t min = -7;
        EXPECT_EQ(read_toll_fields(json::parse(c.record), skrit, toll, min), c.ok) << c.record;
        if (c.ok) {
            EXPECT_EQ(skrit, "1S");
            EXPECT_EQ(toll, "1T");
            EXPECT_EQ(min, c.min) << c.record;
        } else {
            // a refused record writes nothing
            EXPECT_EQ(skrit, "kept");
            EXPECT_EQ(min, -7);
        }
    }
}

TEST(SkritRecipients, RecordFromTheHouse) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string ann = case_handle("Ann") + "@" + house_host;
    const std::string page = case_handle("page") + "@" + house_host;
    const std::string list = case_handle("list") + "@" + house_host;
    const std::string empty = case_handle("empty") + "@" + house_host;
    const json record{{"pubkey", "02ab"}, {"skritAddress", "1S"}, {"tollAddress", "1T"}, {"skritMin", 5}};
    answer_id(ann, json::array({{{"json", record}}}));
    answer_id(page, json::array({{{"body", "<html>busy</html>"}, {"status", 502}}}));
    answer_id(list, json::array({{{"json", json::array({record})}}}));
    answer_id(empty, json::array({{{"body", ""}}}));

    std::string error = "stale";
    // looked up with its case unchanged, on the pinned address
    EXPECT_EQ(read_paymail_record(ann, error), record);
    EXPECT_EQ(error, "");
    json asked = scripted::requests("/api/bsvalias/id/" + ann);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["local"].get<std::string>().rfind(test_peers().house_ip + ":", 0), 0u);

    for (const std::string& name : {page, list, empty, case_handle("nobody") + "@" + house_host}) {
        EXPECT_TRUE(read_paymail_record(name, error).is_null()) << name;
        EXPECT_EQ(error, "Could not read that paymail.");
    }
}

TEST(SkritRecipients, NamesOutsideThePaymailGrammarNeverReachTheHouse) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string base = case_handle("x");
    for (const std::string& name : {base + "/../admin@" + house_host, base + "?q=1@" + house_host,
                                    base + " b@" + house_host, base + "@" + house_host + "/x", std::string()}) {
        std::string error;
        EXPECT_TRUE(read_paymail_record(name, error).is_null()) << name;
        EXPECT_EQ(error, "Could not read that paymail.");
    }
    EXPECT_EQ(scripted::requests("/api/bsvalias/id/" + base).size(), 0u);
    EXPECT_EQ(id_requests(base), 0u);

    // no house configured: nothing is asked
    house_host.clear();
    std::string error;
    EXPECT_TRUE(read_paymail_record(base + "@elsewhere.test", error).is_null());
    EXPECT_EQ(error, "Could not read that paymail.");
}
