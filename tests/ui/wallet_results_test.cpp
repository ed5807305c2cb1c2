#include "ui/wallet_jobs.h"

#include <gtest/gtest.h>

namespace {

TEST(WalletJobs, BalanceAsksOnlyAboutAddressesOfAPlausibleLength) {
    EXPECT_FALSE(balance_address_usable(""));
    EXPECT_FALSE(balance_address_usable(std::string(24, '1')));
    EXPECT_TRUE(balance_address_usable(std::string(25, '1')));
    EXPECT_TRUE(balance_address_usable("1BoatSLRHtKNngkdXEeobR76b53LETtpyT"));
    EXPECT_TRUE(balance_address_usable(std::string(35, '1')));
    EXPECT_FALSE(balance_address_usable(std::string(36, '1')));
    EXPECT_EQ(coins_total({{"a", 0, 1500, 1}, {"b", 1, 1, 0}}), 1501);
    EXPECT_EQ(coins_total({}), 0);
}

}  // namespace

#include "ui/picture_permissions.h"

namespace {

TEST(PicturePermissions, KeptOnceAndTheOldestHalfForgottenPast400) {
    std::vector<std::string> allowed;
    for (int i = 0; i < 400; ++i) allow_pictures_for(allowed, "k" + std::to_string(i));
    allow_pictures_for(allowed, "k7");
    EXPECT_EQ(allowed.size(), 400u);
    allow_pictures_for(allowed, "k400");
    ASSERT_EQ(allowed.size(), 201u);
    EXPECT_EQ(allowed.front(), "k200");
    EXPECT_EQ(allowed.back(), "k400");
}

}  // namespace
