/*
 * Readiness lives in an atomic that is polled without locking, while the texts are copied in and
 * out under a mutex.
 */
#include "wallet/wallet_view.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> published_ready{false};
std::mutex view_mutex;
WalletView published;  // guarded by view_mutex; its `ready` mirrors published_ready

}  // namespace

bool wallet_view_ready() { return published_ready.load(std::memory_order_acquire); }

WalletView wallet_view() {
    std::lock_guard<std::mutex> lock(view_mutex);
    WalletView copy = published;
    // publish_wallet_ready changes only the atomic, so the stored flag can be stale: view true,
    // then ready false, must read false.
    copy.ready = wallet_view_ready();
    return copy;
}

void publish_wallet_ready(bool ready) { published_ready.store(ready, std::memory_order_release); }

void publish_wallet_balance_text(const std::string& text) {
    std::lock_guard<std::mutex> lock(view_mutex);
    published.balance_text = text;
}

void publish_wallet_view(const WalletView& view) {
    std::lock_guard<std::mutex> lock(view_mutex);
    published = view;
    // Stored under the lock so concurrent whole-view publishers cannot mix one's texts with
    // another's readiness.
    published_ready.store(view.ready, std::memory_order_release);
}
