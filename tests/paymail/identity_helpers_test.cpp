/*
 * These tests check the helpers that compare paymails, sort pull filters into modes, read a
 * transaction id out of a wallet reply and decide which addresses belong to the user. The first
 * case feeds them plain text under a temporary house domain. The second builds an HD wallet
 * session, a payname file and a contact list, because the ownership answers are drawn from all
 * three together. Both work on process-wide globals, so values are saved and put back around the
 * checks.
 */
#include "paymail/identity_helpers.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "paymail/paymail_test_support.h"
#include "core/data_root.h"
#include "wallet/hd_keys.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The member initializer copies house_host before the constructor body overwrites it, so the
// destructor can restore the earlier domain even when a test leaves early.
struct HouseNamed {
    std::string saved = house_host;
    explicit HouseNamed(const std::string& host) { house_host = host; }
    ~HouseNamed() { house_host = saved; }
};

}  // namespace

TEST(IdentityHelpers, TextsFiltersAndWalletReplies) {
    HouseNamed house("house.example");
    EXPECT_FALSE(equals_nocase("", ""));
    EXPECT_TRUE(equals_nocase("Ann@X.Example", "ann@x.example"));
    EXPECT_FALSE(equals_nocase("ann", "anne"));
    EXPECT_TRUE(is_house_paymail("ann@house.example"));
    EXPECT_FALSE(is_house_paymail("@house.example"));
    EXPECT_FALSE(is_house_paymail("ann@House.example"));
    EXPECT_FALSE(is_house_paymail("ann@myhouse.example.org"));
    // Filters 1, 2, 7 and -1 keep their own value as the mode, while 0, 3, 4 and 6 fall back to 0.
    // The second loop sends the same pairs through the global pull.
    const std::pair<int, int> filters[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 0}, {6, 0}, {7, 7}, {-1, -1}};
    for (const auto& [filter, kind] : filters) EXPECT_EQ(pull_mode_for(filter), kind) << filter;
    const int32_t saved_pull = pull;
    for (const auto& [filter, kind] : filters) {
        pull = filter;
        EXPECT_EQ(pull_mode(), kind) << filter;
    }
    pull = saved_pull;

    // The prefix is matched with its case, and the space after the colon is optional. Digits are
    // taken up to the first other character, so 64 digits followed by "ff more" give a 66-digit
    // result, while the three digits of "abc" are too few to count.
    const std::string txid(64, 'a');
    EXPECT_EQ(txid_from_wallet_reply("success:   abc"), "");
    EXPECT_EQ(txid_from_wallet_reply("success: " + txid + "\r\n"), txid);
    EXPECT_EQ(txid_from_wallet_reply("success:" + txid + "ff more"), txid + "ff");
    EXPECT_EQ(txid_from_wallet_reply("error: " + txid), "");
    EXPECT_EQ(txid_from_wallet_reply("Success: " + txid), "");
}

TEST_F(RegistryTest, WhichAddressesAreMineAndThePayAsIdentity) {
    HouseNamed house("house.example");
    // An HD wallet with the alias "ann" and one paymail at another host in the payname file.
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        tw_vorn = TwVornSession{};
        tw_vorn.hd = true;
        tw_vorn.mnemonic =
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
        derive_account_key(1, 0, tw_vorn.priv, tw_vorn.pub, tw_vorn.address);
        std::string priv;
        // The identity comes from m/44'/236'/100'/0/0, apart from the account key above. Only its
        // public key and address are kept, and the private key is wiped at once.
        derive_key_path({44 | hardened_index, 236 | hardened_index, 100 | hardened_index, 0, 0}, priv,
                        tw_vorn.identity_pub, tw_vorn.identity);
        wipe_string(priv);
        tw_vorn.paymail = "ann";
        put_file(data_root() + "/payname/payname.json",
                 nlohmann::json::array({{{"paymail", "Ann@Other.Example"},
                                         {"pubkey", tw_vorn.identity_pub},
                                         {"address", tw_vorn.address}},
                                        {{"paymail", "x@y.example"}, {"pubkey", "02"}, {"address", tw_vorn.address}}})
                     .dump());
    }
    EXPECT_EQ(my_other_paymails(), std::vector<std::string>{"ann@other.example"});
    EXPECT_TRUE(is_my_address("ANN@house.example"));
    EXPECT_TRUE(is_my_address("ann@other.example"));
    EXPECT_FALSE(is_my_address("x@y.example"));
    EXPECT_FALSE(is_my_address(""));

    const std::vector<Contact> saved_contacts = contacts;
    const std::string saved_pay_as = pay_as;
    contacts = {{"Bob", "Bob <bob@mail.example>", "bob@elsewhere.example"},
                {"Bob", "bob@mail.example", "Bob@house.example"},
                {"Me", "me@mail.example", "ann@other.example"}};
    EXPECT_EQ(paymail_for_address("BOB@mail.example"), "bob@house.example");  // the other-host one is passed over
    // The lookup goes by a contact's address and not by its paymail, so a contact's own house
    // paymail finds nothing here.
    EXPECT_EQ(paymail_for_address("bob@house.example"), "");
    EXPECT_EQ(paymail_for_address("nobody"), "");

    pay_as.clear();  // the house paymail is the identity
    EXPECT_TRUE(is_pay_as_address("Ann@House.Example"));
    EXPECT_FALSE(is_pay_as_address("bob@house.example"));
    pay_as = "me@mail.example";
    EXPECT_TRUE(is_pay_as_address("ann@other.example"));  // its paymail in the contacts
    // The handle counts because identity_paymail equals pay_as; the comparison with the handle
    // ignores case.
    identity_paymail = "me@mail.example";
    identity_handle = "me@house.example";
    EXPECT_TRUE(is_pay_as_address("ME@house.example"));
    identity_paymail = "someone@else.example";  // a late answer for another identity counts for nothing
    EXPECT_FALSE(is_pay_as_address("me@house.example"));
    EXPECT_FALSE(is_pay_as_address(""));
    identity_paymail.clear();
    identity_handle.clear();
    contacts = saved_contacts;
    pay_as = saved_pay_as;
}
