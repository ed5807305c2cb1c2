/*
 * Checks that the folder numbers in `uid_validity` survive account_to_json and account_from_json,
 * and that absent or damaged ones do not spoil the rest of the account.
 */
#include "core/account.h"
#include "core/json_read.h"
#include "state_test_util.h"

#include <gtest/gtest.h>

namespace {

struct AccountValidity : testing::Test {
    FreshStateRoot root;
};

TEST_F(AccountValidity, FolderNumbersRoundTripAndOldFilesStillLoad) {
    Account a;
    a.user = "me@example.test";
    nlohmann::json plain = account_to_json(a);
    EXPECT_FALSE(plain.contains("uid_validity")) << "nothing seen yet: the file keeps its old shape";

    a.uid_validity = {{"INBOX", 1700000001}, {"[Gmail]/Sent Mail", 42}};
    nlohmann::json j = account_to_json(a);
    // The keys come out in byte order, not in the order given: "I" (0x49) sorts before "[" (0x5B).
    EXPECT_EQ(j["uid_validity"].dump(), "{\"INBOX\":1700000001,\"[Gmail]/Sent Mail\":42}");
    EXPECT_EQ(account_from_json(j).uid_validity, a.uid_validity);

    nlohmann::json old = j;
    old.erase("uid_validity");
    EXPECT_TRUE(account_from_json(old).uid_validity.empty());

    // a damaged value loses only itself
    nlohmann::json bad = j;
    bad["uid_validity"]["Sent"] = "x";
    ReadFaults faults;
    // "Sent" is dropped and counted as one fault; the two good folders stay.
    Account read = account_from_json(bad, &faults);
    EXPECT_EQ(read.uid_validity.size(), 2u);
    EXPECT_EQ(read.user, "me@example.test");
    EXPECT_EQ(faults.count, 1);
    // A number in place of the whole object leaves no entry to save, so the map comes back empty.
    bad["uid_validity"] = 5;
    EXPECT_TRUE(account_from_json(bad, &faults).uid_validity.empty());
}

}  // namespace
