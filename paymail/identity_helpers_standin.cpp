// Stand-in until the identity helpers are built: no address counts as the pay-as identity, so Skrit
// mode lists nothing but drafts.
#include "paymail/identity_helpers.h"

bool is_pay_as_address(const std::string&) { return false; }
