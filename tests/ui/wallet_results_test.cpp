/*
 * Checks wallet and toll rules by comparing returned values and exact text. A toll amount meets
 * skrit_minimum_refusal, which returns a sentence or an empty string, and skrit_toll_question,
 * which words the confirmation. The picture list differs: allow_pictures_for changes the vector it
 * is given.
 */
#include "ui/skrit_question.h"
#include "ui/wallet_jobs.h"

#include <gtest/gtest.h>

namespace {

TEST(WalletJobs, BalanceAsksOnlyAboutAddressesOfAPlausibleLength) {
    // Length alone decides for these: 25 to 35 characters pass, both ends included, even a run of
    // one digit.
    EXPECT_FALSE(balance_address_usable(""));
    EXPECT_FALSE(balance_address_usable(std::string(24, '1')));
    EXPECT_TRUE(balance_address_usable(std::string(25, '1')));
    EXPECT_TRUE(balance_address_usable("1BoatSLRHtKNngkdXEeobR76b53LETtpyT"));
    EXPECT_TRUE(balance_address_usable(std::string(35, '1')));
    EXPECT_FALSE(balance_address_usable(std::string(36, '1')));
    EXPECT_EQ(coins_total({{"a", 0, 1500, 1}, {"b", 1, 1, 0}}), 1501);
    EXPECT_EQ(coins_total({}), 0);
}

TEST(SkritTolls, QuestionNamesWhatIsPaid) {
    struct Case {
        std::vector<SkritRecipientToll> to;
        int64_t sats;
        bool ordinal;
        const char* question;
    } cases[] = {
        {{{"ann@p.test", 100}}, 500, false, "This sends 500 sats. Their minimum is 100."},
        {{{"ann@p.test", 0}}, 0, false, "Minimum for them to receive this is 0 sats."},
        {{{"ann@p.test", 500}}, 500, false, "Minimum for them to receive this is 500 sats."},
        {{{"ann@p.test", 100}}, 500, true,
         "This sends 500 sats. Their minimum is 100.\r\nThe ordinal goes in this same payment."},
        {{{"ann@p.test", 100}, {"bo@p.test", 0}}, 300, false,
         "Each person gets their own letter.\r\nann@p.test    300 sats\r\nbo@p.test    300 sats\r\n"
         "Tolls together 600 sats."},
    };
    // 300 sats to two people means 300 each, so the total is 2 x 300 = 600. A single recipient
    // whose minimum equals the amount gets the shorter sentence.
    for (const Case& c : cases) EXPECT_EQ(skrit_toll_question(c.to, c.sats, c.ordinal), c.question);
}

TEST(SkritTolls, OneMinimumCheckBeforeTheQuestionWhateverIsAttached) {
    std::vector<SkritRecipientToll> to = {{"ann@p.test", 100}, {"bo@p.test", 900}, {"cy@p.test", 2000}};
    // The first recipient in list order whose minimum exceeds the amount is named: 500 covers 100
    // but not 900, so cy's 2000 goes unmentioned.
    EXPECT_EQ(skrit_minimum_refusal(to, 500), "bo@p.test asks 900 sats. Not enough are attached.");
    // nothing attached: refused before any question, not after a Yes
    EXPECT_EQ(skrit_minimum_refusal(to, 0), "ann@p.test asks 100 sats. Not enough are attached.");
    EXPECT_EQ(skrit_minimum_refusal(to, 2000), "");
    EXPECT_EQ(skrit_minimum_refusal({{"ann@p.test", 0}}, 0), "");
}

}  // namespace

#include "ui/picture_permissions.h"

namespace {

TEST(PicturePermissions, KeptOnceAndTheOldestHalfForgottenPast400) {
    std::vector<std::string> allowed;
    for (int i = 0; i < 400; ++i) allow_pictures_for(allowed, "k" + std::to_string(i));
    allow_pictures_for(allowed, "k7");
    EXPECT_EQ(allowed.size(), 400u);
    // The 401st key pushes out k0 to k199, so 200 old keys plus the new one leave 201. The
    // repeated k7 added nothing and trimmed nothing.
    allow_pictures_for(allowed, "k400");
    ASSERT_EQ(allowed.size(), 201u);
    EXPECT_EQ(allowed.front(), "k200");
    EXPECT_EQ(allowed.back(), "k400");
}

}  // namespace
