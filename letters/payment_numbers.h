// Payment numbers and asked amounts of held letters: each held letter is asked the toll minimum plus
// its own payment number, so that a payment to the toll address is told apart by its value alone.
// Numbers come from one counter, `next_invoice` (core/app_state.h), the next number to hand out.
#pragma once

#include "core/letter.h"

#include <cstdint>
#include <string>

// The highest amount that is asked as minimum plus number; above it the minimum alone is asked.
inline constexpr int64_t kMaxAskedAmount = 1000000000000;
// The counter value at which numbering stops: every number below it has been handed out once, and
// handing out more would give two letters the same amount.
inline constexpr uint32_t kPaymentNumbersUsedUp = 4294967295u;

// The sentence of a counter that has run out.
inline constexpr char kNoPaymentNumbersLeft[] = "No payment numbers are left for held letters.";

// Gives `letter` a payment number from `counter` when it has none (a counter of 0 hands out 1) and
// sets its asked amount `ask`: minimum + number while the minimum is above 0 and the sum at most
// kMaxAskedAmount, else the minimum. A replied letter keeps both as they are. "" on success;
// kNoPaymentNumbersLeft, with the letter and the counter unchanged, when the letter needs a number
// and the counter has reached kPaymentNumbersUsedUp. Takes no lock: the caller owns the letter and
// the counter.
std::string assign_payment_number(Letter& letter, int64_t minimum, uint32_t& counter);

// assign_payment_number on the global counter `next_invoice`, under state_mutex (taken here). Held
// letters are numbered on the global counter, never on a copy of it: a copy and the manual held
// reply could hand out the same number, and so the same amount, to two letters (the toll pass takes
// the lock once for all its letters). The caller saves the state (the manual reply) or hands the
// letter to the main window (the toll pass).
std::string assign_payment_number_from_state(Letter& letter, int64_t minimum);
