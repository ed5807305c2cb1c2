// A record handed over belongs to the receiver only when the post says it took it; otherwise it is
// freed at once with its own deleter, and never twice.
#include "core/hand_over.h"

#include "support/counted_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(HandOver, TheRecordIsFreedExactlyWhenThePostRefusesIt) {
    counted_texts_freed = 0;
    void* seen = nullptr;
    EXPECT_FALSE(hand_over(counted_text("lost"), [&](void* raw) {
        seen = raw;
        return false;
    }));
    EXPECT_NE(seen, nullptr) << "the post saw the record";
    EXPECT_EQ(counted_texts_freed, 1) << "refused: freed here";

    EXPECT_TRUE(hand_over(counted_text("kept"), [&](void* raw) {
        seen = raw;
        return true;
    }));
    EXPECT_EQ(counted_texts_freed, 1) << "taken: the receiver's now";
    CountedText got(static_cast<std::string*>(seen), free_counted_text);
    EXPECT_EQ(*got, "kept");
    got.reset();
    EXPECT_EQ(counted_texts_freed, 2);

    // an empty record is handed over as null and nothing is freed
    EXPECT_TRUE(hand_over(std::unique_ptr<std::string>(), [&](void* raw) { return raw == nullptr; }));
    EXPECT_EQ(counted_texts_freed, 2);
}
