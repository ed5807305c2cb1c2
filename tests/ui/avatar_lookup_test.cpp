/*
 * Checks how a letter, or a bare address, resolves to the paymail whose avatar is shown. The
 * fixture fills the global contacts, house host and identity fields, so avatar_paymail_for and
 * avatar_request_address run against the same three contacts. Expected results are lower case even
 * where the input is not, and an empty string means that no address was found.
 */
#include "ui/avatar_lookup.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "paymail/identity_helpers.h"

#include <gtest/gtest.h>

namespace {

struct AvatarGlobals : testing::Test {
    std::string saved_house;
    void SetUp() override {
        // The host is a global, so its earlier value is kept here for TearDown; contacts and
        // identities are simply emptied.
        saved_house = house_host;
        house_host = "house.quillet.test";
        contacts = {{"Ann", "Ann Lee <ann@mail.test>", "ann@house.quillet.test"},
                    {"Bob", "bob@mail.test", "bob@other.test"},
                    {"Cy", "", "cy@other.test"}};
        identity_paymail.clear();
        identity_handle.clear();
        skrit_mode = false;
    }
    void TearDown() override {
        house_host = saved_house;
        contacts.clear();
        identity_paymail.clear();
        identity_handle.clear();
    }
};

Letter letter(const std::string& from, const std::string& to = "", bool outgoing = false) {
    Letter l;
    l.from = from;
    l.to = to;
    l.outgoing = outgoing;
    return l;
}

}  // namespace

TEST_F(AvatarGlobals, WhoseAvatarARowShows) {
    struct Row {
        const char* what;
        Letter l;
        std::string paymail;
    } rows[] = {
        {"an incoming letter by its sender, mapped to the house", letter("Ann <ANN@mail.test>"), "ann@house.quillet.test"},
        {"an own letter by its recipient", letter("me@mail.test", "ann@mail.test", true), "ann@house.quillet.test"},
        {"several recipients without brackets map to nothing", letter("me@mail.test", "ann@mail.test, bob@mail.test", true), ""},
        {"a house paymail as it is", letter("zed@house.quillet.test"), "zed@house.quillet.test"},
        {"a contact at another host by e-mail", letter("bob@mail.test"), "bob@other.test"},
        {"a contact by paymail", letter("cy@other.test"), "cy@other.test"},
        {"a stranger", letter("who@else.test"), ""},
    };
    for (const Row& r : rows) EXPECT_EQ(avatar_paymail_for(r.l), r.paymail) << r.what;

    // The sender is a stranger, which alone gives an empty string in the table above, so this
    // result can come only from home.
    Letter home = letter("who@else.test");
    home.home = "Who <who@house.quillet.test>";
    EXPECT_EQ(avatar_paymail_for(home), "who@house.quillet.test");
    Letter skrit = letter("who@else.test");
    // In this folder the stranger's address comes back as it is, with no contact needed.
    skrit.folder = "skrit";
    EXPECT_EQ(avatar_paymail_for(skrit), "who@else.test");

    identity_paymail = "Me@Other.Test";
    identity_handle = "Me@House.Quillet.Test";
    // No contact has this address: it matches identity_paymail regardless of case, and
    // identity_handle is returned in lower case.
    EXPECT_EQ(avatar_paymail_for(letter("me@other.test")), "me@house.quillet.test");

    EXPECT_EQ(avatar_request_address("Ann Lee <ann@mail.test>"), "ann@house.quillet.test");
    EXPECT_EQ(avatar_request_address("ANN@mail.test"), "ann@house.quillet.test");
    EXPECT_EQ(avatar_request_address("Zed@House.Quillet.Test"), "zed@house.quillet.test");
    EXPECT_EQ(avatar_request_address("nobody"), "");
}
