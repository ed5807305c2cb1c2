/*
 * Rules for the balance job: no coins sum to 0, distinct from -1 for unknown.
 */
#include "ui/wallet_jobs.h"

bool balance_address_usable(const std::string& address) { return address.size() >= 25 && address.size() <= 35; }

int64_t coins_total(const std::vector<TwVornCoin>& coins) {
    int64_t sum = 0;
    for (const TwVornCoin& c : coins) sum += c.value;
    return sum;
}
