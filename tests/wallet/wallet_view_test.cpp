/*
 * Checks that the view functions used for painting answer without wallet_mutex, and that they
 * follow a disconnect. A worker thread holds the mutex while two other threads ask for the view.
 */
#include "pay_test_support.h"
#include "wallet/connect.h"
#include "wallet/session_ops.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_support.h"
#include "wallet/wallet_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

TEST(WalletView, PaintTimeReadinessAnswersWhileAWorkerHoldsTheWalletLock) {
    ScopedDataRoot root;
    load_test_hd_wallet();
    ASSERT_TRUE(tw_vorn_is_ready());
    publish_wallet_balance_text("12345");

    std::promise<void> held, release;
    std::shared_future<void> released = release.get_future().share();
    std::thread worker([&] {
        // The mutex is recursive, so a holder on the calling thread would not block it; another
        // thread has to own it.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        held.set_value();
        released.wait();
    });
    held.get_future().wait();
    auto ready = std::async(std::launch::async, [] { return wallet_view_ready(); });
    auto view = std::async(std::launch::async, [] { return wallet_view(); });
    const bool ready_in_time = ready.wait_for(2s) == std::future_status::ready;
    const bool view_in_time = view.wait_for(2s) == std::future_status::ready;
    // Released and joined before the assertions, because returning early with a joinable thread
    // would end the program, and the async futures would block in their destructors.
    release.set_value();
    worker.join();
    ASSERT_TRUE(ready_in_time) << "a paint waited for the wallet lock";
    ASSERT_TRUE(view_in_time) << "a paint waited for the wallet lock";
    EXPECT_TRUE(ready.get());
    const WalletView v = view.get();
    EXPECT_TRUE(v.ready);
    EXPECT_EQ(v.balance_text, "12345");

    tw_vorn_disconnect();
    EXPECT_FALSE(wallet_view_ready());
    EXPECT_EQ(wallet_view().balance_text, "");
}
