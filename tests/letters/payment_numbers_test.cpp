// Payment numbers and asked amounts: the counter's steps, its end, frozen replied letters, and one
// counter shared by concurrent numbering.
#include "letters/payment_numbers.h"

#include "core/app_state.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

// Checks how a letter gets its payment number and how the amount asked follows from it, normally
// the minimum plus the number. The first two tests pass their own counter to
// assign_payment_number; the last goes through assign_payment_number_from_state, which works on
// the global next_invoice, and puts that back to 1 at the end.
Letter with(uint32_t index, int64_t ask, bool replied = false) {
    Letter l = init_letter();
    l.invoice_index = index;
    l.ask = ask;
    l.replied = replied;
    return l;
}

}  // namespace

TEST(PaymentNumbers, NumbersAndAmounts) {
    // The first four columns go in, the last three are expected. With counter 7 and minimum 1000
    // the letter gets number 7, the counter moves to 8 and the ask is 1007.
    struct Row {
        const char* what;
        Letter letter;
        int64_t minimum;
        uint32_t counter;
        uint32_t index, counter_after;
        int64_t ask;
    } rows[] = {
        {"counter 0 hands out 1", with(0, 0), 1000, 0, 1, 2, 1001},
        {"counter 7", with(0, 0), 1000, 7, 7, 8, 1007},
        {"a numbered letter keeps its number, its amount follows the minimum", with(5, 1005), 2000, 9, 5, 9, 2005},
        {"minimum 0 still numbers", with(0, 0), 0, 3, 3, 4, 0},
        {"negative minimum", with(0, 0), -5, 3, 3, 4, -5},
        {"replied letters are frozen", with(3, 1003, true), 5000, 9, 3, 9, 1003},
        {"a replied letter without a number gets none", with(0, 0, true), 5000, 9, 0, 9, 0},
        {"sum above the amount limit asks the minimum", with(4000000000u, 0), kMaxAskedAmount - 10, 9, 4000000000u, 9,
         kMaxAskedAmount - 10},
        {"sum at the amount limit", with(10, 0), kMaxAskedAmount - 10, 9, 10, 9, kMaxAskedAmount},
        {"last number there is", with(0, 0), 100, kPaymentNumbersUsedUp - 1, kPaymentNumbersUsedUp - 1,
         kPaymentNumbersUsedUp, 100 + int64_t{kPaymentNumbersUsedUp} - 1},
    };
    for (Row& r : rows) {
        uint32_t counter = r.counter;
        EXPECT_EQ(assign_payment_number(r.letter, r.minimum, counter), "") << r.what;
        EXPECT_EQ(r.letter.invoice_index, r.index) << r.what;
        EXPECT_EQ(counter, r.counter_after) << r.what;
        EXPECT_EQ(r.letter.ask, r.ask) << r.what;
    }
}

TEST(PaymentNumbers, UsedUpCounterHandsOutNoNumberTwice) {
    uint32_t counter = kPaymentNumbersUsedUp - 1;
    // Only one number is left, so the first letter takes it and the second must stay untouched.
    Letter first = with(0, 0), second = with(0, 0), numbered = with(12, 0);
    EXPECT_EQ(assign_payment_number(first, 1000, counter), "");
    EXPECT_EQ(assign_payment_number(second, 1000, counter), kNoPaymentNumbersLeft);
    EXPECT_EQ(second.invoice_index, 0u);
    EXPECT_EQ(second.ask, 0);
    EXPECT_EQ(counter, kPaymentNumbersUsedUp);
    EXPECT_EQ(assign_payment_number(second, 1000, counter), kNoPaymentNumbersLeft);
    // letters that have their number go on following the minimum
    EXPECT_EQ(assign_payment_number(numbered, 3000, counter), "");
    // The minimum 3000 plus its own number 12; the used up counter plays no part.
    EXPECT_EQ(numbered.ask, 3012);
}

TEST(PaymentNumbers, OneCounterForEveryCaller) {
    next_invoice = 40;
    std::vector<Letter> letters(400, init_letter());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&letters, t] {
            // Thread t takes letters t, t + 4, t + 8 and so on, so no two threads touch the same
            // letter and the counter is what they contend for.
            for (size_t i = t; i < letters.size(); i += 4) assign_payment_number_from_state(letters[i], 1000);
        });
    for (auto& th : threads) th.join();
    std::set<int64_t> asks;
    for (const Letter& l : letters) asks.insert(l.ask);
    // A number handed out twice would give two equal asks and shrink the set. From 40, 400 letters
    // take 40 to 439, so the asks run from 1040 to 1439 and the counter ends at 440.
    EXPECT_EQ(asks.size(), letters.size());
    EXPECT_EQ(*asks.begin(), 1040);
    EXPECT_EQ(*asks.rbegin(), 1439);
    EXPECT_EQ(next_invoice, 440u);
    next_invoice = 1;
}
