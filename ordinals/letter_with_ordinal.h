// A Skrit letter and one ordinal in a single transaction: the letter's outputs are checked and built
// here and handed to send_ordinal as its extra outputs, so the transaction reads: the ordinal output
// (and token change), 1 sat to the letter address, 1 sat to the second address, the toll, the data
// output with the letter, then the change.
// The Skrit send worker calls it once per recipient; it takes no lock itself beyond
// tw_vorn_is_ready's own use of wallet_mutex (send_ordinal takes it).
#pragma once

#include <cstdint>
#include <string>

// Refuses, before anything is sent: no ready wallet, an empty letter, an empty origin or ordinals
// address, a negative toll, a toll above 100,000,000 sats, a toll above 0 without a toll address
// (the letter would otherwise go without its toll), an address that is not P2PKH. Otherwise
// send_ordinal's text.
std::string tw_vorn_send_letter_with_ordinal(const std::string& letter_address, const std::string& second_address,
                                             const std::string& toll_address, int64_t toll_sats,
                                             const std::string& letter, const std::string& origin,
                                             const std::string& ord_address, const std::string& amount);
