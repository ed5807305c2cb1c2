// Identity helpers of the paymail side that the letter list asks: whether an address belongs to the
// pay-as identity. UI thread (reads state globals and contacts without state_mutex).
#pragma once

#include <string>

// True when `address` is the current identity, its paymail in the contacts, its house paymail or
// its house handle; false for an empty address.
bool is_pay_as_address(const std::string& address);
