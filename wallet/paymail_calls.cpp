#include "wallet/paymail_calls.h"

namespace {

PaymailCalls calls_in_use;

}  // namespace

void set_paymail_calls(const PaymailCalls& calls) { calls_in_use = calls; }

const PaymailCalls& paymail_calls() { return calls_in_use; }
