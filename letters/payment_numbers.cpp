/*
 * Numbers a letter once and recomputes its ask from the current minimum on each call until it is
 * replied.
 */
#include "letters/payment_numbers.h"

#include "core/app_state.h"

#include <mutex>

std::string assign_payment_number(Letter& letter, int64_t minimum, uint32_t& counter) {
    if (letter.replied) return {};
    if (letter.invoice_index == 0) {
        uint32_t n = counter == 0 ? 1 : counter;
        if (n == kPaymentNumbersUsedUp) return kNoPaymentNumbersLeft;
        letter.invoice_index = n;
        counter = n + 1;
    }
    // Subtracting the number from the limit avoids an overflowing sum: minimum 1000 with number 7
    // asks 1007.
    if (minimum > 0 && minimum <= kMaxAskedAmount - static_cast<int64_t>(letter.invoice_index))
        letter.ask = minimum + letter.invoice_index;
    else
        letter.ask = minimum;
    return {};
}

std::string assign_payment_number_from_state(Letter& letter, int64_t minimum) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    return assign_payment_number(letter, minimum, next_invoice);
}
