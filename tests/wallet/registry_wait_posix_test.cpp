// The wallet registry while another process (the companion) keeps the byte of "wallets.lock": the
// wait ends, the list is read as it stands, and no change is written until the byte is free.
#include "wallet/wallet_registry.h"

#include "support/byte_lock_holder_posix.h"
#include "support/test_data.h"
#include "wallet/file_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

#include <memory>

TEST(WalletRegistryWait, ABusyCompanionCostsOneBoundedWaitAndNoChange) {
    ScopedDataRoot data;
    reset_wallet_globals();
    const std::string registry_file = data.root + "/wallets.json";
    put_file(registry_file, read_test_file("wallet/registry/several_wallets.json"));
    const auto saved_wait = registry_lock_wait;
    registry_lock_wait = std::chrono::milliseconds(200);
    tw_vorn.paymail = "alice";
    {
        auto companion = std::make_unique<ByteLockHolder>(data.root + "/wallets.lock");
        ASSERT_TRUE(companion->holding);
        EXPECT_EQ(list_wallets().size(), 3u) << "read as it stands";
        EXPECT_EQ(rename_wallet_to_paymail("w1700000000001"),
                  "The wallet list (wallets.json) is in use by Vorn, so it was left as it is. Try again in a moment.");
        EXPECT_EQ(get_file(registry_file), read_test_file("wallet/registry/several_wallets.json"));
        EXPECT_EQ(registry_lock_depth, 0);
    }
    EXPECT_EQ(rename_wallet_to_paymail("w1700000000001"), "") << "the companion let go";
    EXPECT_EQ(wallet_display_name("w1700000000001"), "alice");
    registry_lock_wait = saved_wait;
    reset_wallet_globals();
}
