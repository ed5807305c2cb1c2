// The paymail registry shared with the companion while the companion keeps the byte of its lock
// file: nothing is written over what the companion may be rewriting, and the next change after it
// lets go is written.
#include "paymail/paymail_registry.h"

#include "paymail/paymail_test_support.h"
#include "support/byte_lock_holder_posix.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_registry.h"

#include <gtest/gtest.h>

#include <memory>

TEST_F(RegistryTest, ACompanionHoldingTheLockKeepsTheFileAsItIs) {
    const std::string key = test_identity_key();
    ASSERT_EQ(claim_paymail_name("ann", key, kAddrZero), "");
    const std::string before = file();
    const auto saved_wait = registry_lock_wait;
    registry_lock_wait = std::chrono::milliseconds(200);
    {
        auto companion = std::make_unique<ByteLockHolder>(paymail_registry_lock_path());
        ASSERT_TRUE(companion->holding);
        EXPECT_EQ(claim_paymail_name("bob", key, kAddrOther), "could not write paymail registry");
        set_host_role("dev");
        EXPECT_EQ(file(), before);
        EXPECT_EQ(name_for_pubkey(key), "ann") << "reading goes on";
    }
    EXPECT_EQ(claim_paymail_name("bob", key, kAddrOther), "");
    EXPECT_EQ(name_for_pubkey(key), "bob");
    registry_lock_wait = saved_wait;
}
