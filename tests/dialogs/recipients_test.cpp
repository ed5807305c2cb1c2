#include "dialogs/recipients.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "paymail/house_handle.h"
#include "paymail/house_lookups.h"
#include "support/test_peers.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class Recipients : public ::testing::Test {
protected:
    fs::path root;
    std::string saved_house;
    void SetUp() override {
        // a folder per test case: the cases run as processes of their own, side by side
        root = fs::temp_directory_path() / (std::string("qm_recipients_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "Tarrowick" / "payname");
#ifdef _WIN32
        _putenv_s("LOCALAPPDATA", root.string().c_str());
#else
        setenv("LOCALAPPDATA", root.string().c_str(), 1);
#endif
        saved_house = house_host;
        house_host = "house.test";
        contacts.clear();
    }
    void TearDown() override {
        house_host = saved_house;
        contacts.clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void payname(const std::string& text) {
        std::ofstream(root / "Tarrowick" / "payname" / "payname.json", std::ios::binary) << text;
    }
};

TEST_F(Recipients, PaynameFileInItsThreeShapes) {
    struct Case {
        const char* file;
        bool listed;
    } cases[] = {
        {R"([{"paymail":"Me@Other.test"},{"paymail":"x@y.test"}])", true},
        {R"({"names":[7,{"paymail":"me@other.test"}]})", true},
        {R"({"paymail":"ME@OTHER.TEST"})", true},
        {R"({"paymail":"someone@other.test"})", false},
        {R"([{"paymail":5}])", false},
        {R"({"names":)", false},
    };
    for (const Case& c : cases) {
        payname(c.file);
        EXPECT_EQ(in_payname_list("me@other.test"), c.listed) << c.file;
    }
    EXPECT_FALSE(in_payname_list("no-at-sign"));
    fs::remove(root / "Tarrowick" / "payname" / "payname.json");
    EXPECT_FALSE(in_payname_list("me@other.test"));
}

TEST_F(Recipients, OwnOtherHostPaymailsStayAsTyped) {
    payname(R"([{"paymail":"me@other.test"},{"paymail":"me@house.test"}])");
    EXPECT_TRUE(is_other_host_own_paymail("me@other.test"));
    EXPECT_FALSE(is_other_host_own_paymail("me@house.test"));  // at the house domain
    EXPECT_FALSE(is_other_host_own_paymail("me@"));
    EXPECT_EQ(keep_own_paymails("Me <ME@other.test>; bob@x.test", "converted@house.test, bob@house.test"),
              "me@other.test, bob@house.test");
    // Lists of different length: the converted text as it is.
    EXPECT_EQ(keep_own_paymails("me@other.test", "a@house.test; b@house.test"), "a@house.test; b@house.test");
}

TEST_F(Recipients, ConvertsThroughTheContacts) {
    contacts = {{"Bob", "Bob@Example.org", "bob@house.test"},
                {"Nomail", "", "nomail@house.test"},
                {"Carol", "carol@example.org", ""}};
    std::string error;
    // No paymail host is asked here: the house lookup is given.
    HouseHandleLookup none = [](const std::string&) { return std::string(); };
    EXPECT_EQ(convert_recipients_with("Bob Smith <bob@example.org>, , BOB SMITH <bob@example.org>", false, error, none),
              "bob@house.test");
    EXPECT_EQ(error, "");
    EXPECT_EQ(convert_recipients("bob@house.test; stranger@example.org", true, error),
              "Bob@Example.org, stranger@example.org");
    EXPECT_EQ(convert_recipients("", true, error), "");
    EXPECT_EQ(error, "");
    EXPECT_EQ(convert_recipients("nomail@house.test", true, error), "");
    EXPECT_EQ(error, "That contact has no email.");
    EXPECT_EQ(convert_recipients("unknown@house.test", true, error), "");
    EXPECT_EQ(error, "That contact has no email.");
    EXPECT_EQ(convert_recipients_with("carol@example.org", false, error, none), "");
    EXPECT_EQ(error, "That contact has no paymail.");
    EXPECT_EQ(convert_recipients_with("new@house.test", false, error, none), "new@house.test");

    // A paymail on another host with a house handle stays as typed.
    HouseHandleLookup house = [](const std::string& p) { return p == "al@far.test" ? "al@house.test" : ""; };
    EXPECT_EQ(convert_recipients_with("Al <al@far.test>", false, error, house), "Al <al@far.test>");
    EXPECT_EQ(convert_recipients_with("zed@far.test", false, error, house), "");
    EXPECT_EQ(error, "That contact has no paymail.");
}

// The worker's half of a cross-send to Skrit: it asks the house peer for the handles the
// conversion needs, and the conversion afterwards answers from them without a request.
TEST_F(Recipients, HouseHandlesFoundOnTheWorkerReachTheConversion) {
    QM_REQUIRE_PEERS();
    if (test_peers().house_ip.empty()) GTEST_SKIP() << "no pinned house listener";
    using nlohmann::json;
    const std::string key = "02" + std::string(64, 'e');
    house_host = test_peers().house_host;
    const std::string saved_ip = house_ipv4;
    const int saved_port = house_loopback_port;
    house_ipv4 = test_peers().house_ip;
    house_loopback_port = test_peers().https_port;
    // Two hosts of their own on the pinned listener: one speaks for a house paymail, one does not.
    // the run's tag keeps a repeated run from meeting what an earlier one left on the peer
    const std::string tag = "dialogs-worker-" + scripted::run_tag();
    const std::string far = "far-" + tag + ".quillet.test", bare = "bare-" + tag + ".quillet.test";
    house_pin_test_hosts.push_back(far);
    house_pin_test_hosts.push_back(bare);
    const std::string house_paymail = "hh-" + tag + "@" + house_host;
    for (const std::string& host : {far, bare})
        scripted::route_on_host(host, "GET", "/.well-known/bsvalias",
                                json::array({{{"json", {{"bsvalias", "1.0"},
                                                        {"capabilities", {{"pki", "https://" + host + "/pki/{alias}"}}}}}}}));
    scripted::route_on_host(far, "GET", "/pki/ann", json::array({{{"json", {{"pubkey", key}, {"house", house_paymail}}}}}));
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + house_paymail,
                            json::array({{{"json", {{"pubkey", key},
                                                    {"skritAddress", "1111111111111111111114oLvT2"},
                                                    {"tollAddress", "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa"}}}}}));
    payname(R"([{"paymail":"me@mine.test"}])");
    contacts = {{"Zed", "zed@" + bare, "zed@" + house_host}};

    const std::string to = "Ann <Ann@" + far + ">, zed@" + bare + ", me@mine.test", cc = "ANN@" + far + "; x@" + house_host;
    // Each other-host address once; the house domain and the user's own paymail are never asked.
    std::vector<std::string> queries = house_handle_queries({to, cc});
    EXPECT_EQ(queries, (std::vector<std::string>{"ann@" + far, "zed@" + bare}));
    HouseHandles found = look_up_house_handles(queries, house_handle_for_paymail);
    EXPECT_EQ(found["ann@" + far], house_paymail);
    EXPECT_EQ(found["zed@" + bare], "");

    // Other test programs use the peer at the same time: count only this case's requests.
    auto asked_here = [&tag] {
        size_t n = 0;
        for (const auto& r : scripted::requests("/"))
            if ((r["path"].get<std::string>() + r["headers"].value("host", "")).find(tag) != std::string::npos) ++n;
        return n;
    };
    const size_t asked = asked_here();
    EXPECT_GT(asked, 0u);
    std::string error;
    EXPECT_EQ(convert_recipients_with(to, false, error, known_house_handles(found)),
              "Ann <Ann@" + far + ">, zed@" + house_host + ", me@mine.test");
    EXPECT_EQ(error, "");
    EXPECT_EQ(convert_recipients_with(cc, false, error, known_house_handles(found)), "ANN@" + far + ", x@" + house_host);
    EXPECT_EQ(asked_here(), asked);
    // Without the contact the host that speaks for no house paymail has nobody to send to.
    contacts.clear();
    EXPECT_EQ(convert_recipients_with(to, false, error, known_house_handles(found)), "");
    EXPECT_EQ(error, "That contact has no paymail.");

    std::erase(house_pin_test_hosts, far);
    std::erase(house_pin_test_hosts, bare);
    house_ipv4 = saved_ip;
    house_loopback_port = saved_port;
}

}  // namespace
