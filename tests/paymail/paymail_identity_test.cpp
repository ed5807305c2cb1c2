/*
 * These tests cover the name rules and the ordinals address, which is derived from the loaded
 * wallet's mnemonic and its account 5 counter. The second case holds the wallet lock throughout
 * and leaves an empty session behind.
 */
#include "paymail/paymail_identity.h"
#include "wallet/hd_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>

TEST(PaymailIdentity, NamesFollowThePaymailNameRules) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"alice", "alice"},         {"@$ Alice@tarrowick.com \r\n", "alice"}, {"Bob.Smith_2-x", "bob.smith_2-x"},
                 {"caf\xc3\xa9 bar", "cafbar"}, {"@@@", ""},                             {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(normalize_paymail_name(c.in), c.out) << c.in;
}

TEST(PaymailIdentity, OrdinalsAddressIsAccountFiveAtItsCounter) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    tw_vorn = TwVornSession{};
    EXPECT_EQ(ordinals_address(), "");  // no HD wallet
    EXPECT_EQ(set_avatar("x"), "no identity pubkey");
    tw_vorn.hd = true;
    tw_vorn.mnemonic = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    // With the counter at 3 the address must equal the one derived directly for account 5, index
    // 3; putting the counter back to 0 must change it.
    tw_vorn.recv[5] = 3;
    std::string priv, pub, expected;
    ASSERT_TRUE(derive_account_key(5, 3, priv, pub, expected));
    EXPECT_EQ(ordinals_address(), expected);
    tw_vorn.recv[5] = 0;
    EXPECT_NE(ordinals_address(), expected);
    tw_vorn = TwVornSession{};
}
