#include "dialogs/recipients.h"

#include "core/app_state.h"
#include "core/service_settings.h"

#include <gtest/gtest.h>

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

}  // namespace
