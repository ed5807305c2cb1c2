// The wallet figures the main window keeps from its balance and status jobs, the records those jobs
// post, and the plain rules they follow. The jobs themselves are in wallet_jobs_win.h. UI thread
// only for the globals.
#pragma once

#include "wallet/coin_state.h"

#include <cstdint>
#include <string>
#include <vector>

// The spend address whose coins the balance job counted and the sum it found (-1 unknown).
inline std::string spend_address;
inline int64_t spend_sats = -1;

// Posted with kBalanceMessage by the balance job; deleted by the main window.
struct BalanceResult {
    std::string address;
    int64_t sats = -1;
};
// Posted with kStatusMessage by the wallet-status job; deleted by the main window without being read.
struct StatusResult {
    bool ok = false;
    int64_t balance = 0;
};

// An address the balance job may ask about: 25 to 35 characters. Anything else is unknown (-1)
// without a network call.
bool balance_address_usable(const std::string& address);
// The sum of the coins' values in sats.
int64_t coins_total(const std::vector<TwVornCoin>& coins);
