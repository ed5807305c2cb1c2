// The ordinals tests share the wallet tests' data-root and chain helpers.
#include "wallet/coin_test_support.cpp"
#include "wallet/wallet_test_support.cpp"
