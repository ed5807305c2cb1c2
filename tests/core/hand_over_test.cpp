// A record handed over belongs to the receiver only when the post says it took it; otherwise it is
// freed at once with its own deleter, and never twice.
#include "core/hand_over.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

int freed = 0;
void count_free(std::string* text) {
    ++freed;
    delete text;
}
using CountedText = std::unique_ptr<std::string, void (*)(std::string*)>;

}  // namespace

TEST(HandOver, TheRecordIsFreedExactlyWhenThePostRefusesIt) {
    freed = 0;
    void* seen = nullptr;
    EXPECT_FALSE(hand_over(CountedText(new std::string("lost"), count_free), [&](void* raw) {
        seen = raw;
        return false;
    }));
    EXPECT_NE(seen, nullptr) << "the post saw the record";
    EXPECT_EQ(freed, 1) << "refused: freed here";

    EXPECT_TRUE(hand_over(CountedText(new std::string("kept"), count_free), [&](void* raw) {
        seen = raw;
        return true;
    }));
    EXPECT_EQ(freed, 1) << "taken: the receiver's now";
    CountedText got(static_cast<std::string*>(seen), count_free);
    EXPECT_EQ(*got, "kept");
    got.reset();
    EXPECT_EQ(freed, 2);

    // an empty record is handed over as null and nothing is freed
    EXPECT_TRUE(hand_over(std::unique_ptr<std::string>(), [&](void* raw) { return raw == nullptr; }));
    EXPECT_EQ(freed, 2);
}
