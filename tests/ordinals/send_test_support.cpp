// The send tests share the wallet tests' payment, raw-transaction and bound-wallet helpers.
#include "wallet/connect_test_support.cpp"
#include "wallet/pay_test_support.cpp"
#include "wallet/raw_tx.cpp"
#include "wallet/tx_checks.cpp"
