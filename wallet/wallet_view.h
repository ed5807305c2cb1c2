// What the windows paint of the wallet: whether a usable wallet is there, the house paymail and the
// balance text. The code that learns these (the readiness check, the status job, the balance
// publisher, connect and disconnect) publishes them here; painting reads the published copy, so a
// paint never waits for wallet_mutex or a worker and never reads a file.
// `wallet_view_ready` is one atomic load; the other fields sit under a lock of their own, held only
// while a copy is made. Any thread; publishing is allowed with wallet_mutex held (this lock comes
// after it and takes no other).
#pragma once

#include <string>

struct WalletView {
    bool ready = false;        // tw_vorn_is_ready as last checked
    std::string paymail;       // alias "@" house host, or empty
    std::string balance_text;  // spendable sats in decimal, "-" when unknown, empty before any status
};

// The published readiness. Never blocks.
bool wallet_view_ready();
// A copy of the published view.
WalletView wallet_view();

// Publishes readiness alone (the readiness check and connect).
void publish_wallet_ready(bool ready);
// Publishes the balance text alone (after a send).
void publish_wallet_balance_text(const std::string& text);
// Publishes the whole view (the status job, disconnect).
void publish_wallet_view(const WalletView& view);
