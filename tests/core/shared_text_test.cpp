#include "core/letter.h"
#include "core/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// A copied letter list shares its bodies; a new body given to one copy leaves every other copy as
// it was, so a list copied under a lock can be written out while the letters change.
TEST(SharedText, CopiesShareTheTextAndANewValueReachesOnlyItsOwnCopy) {
    std::vector<Letter> list(3, init_letter());
    for (size_t i = 0; i < list.size(); ++i) list[i].body = std::string(250000, static_cast<char>('a' + i));
    const std::vector<Letter> snapshot = list;
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(snapshot[i].body.data(), list[i].body.data());

    list[1].body = list[1].body + " and more";
    list[2].body = "";
    EXPECT_EQ(snapshot[1].body, std::string(250000, 'b'));
    EXPECT_EQ(list[1].body.size(), 250009u);
    EXPECT_TRUE(list[1].body.ends_with("b and more"));
    EXPECT_EQ(snapshot[2].body.size(), 250000u);
    EXPECT_TRUE(list[2].body.empty());
    EXPECT_EQ(snapshot[0].body.data(), list[0].body.data());
}

// It reads as the string it holds, the empty one included, wherever a std::string is read.
TEST(SharedText, ReadsAsItsString) {
    for (const std::string& text : {std::string(), std::string("caf\xC3\xA9"), std::string("a\0b", 3)}) {
        SharedText shared = text;
        const std::string& as_string = shared;
        std::string_view as_view = shared;
        EXPECT_EQ(as_string, text);
        EXPECT_EQ(as_view, text);
        EXPECT_EQ(shared, text);
        EXPECT_EQ(shared, SharedText(text));
        EXPECT_EQ(shared.size(), text.size());
        EXPECT_EQ(shared.c_str()[shared.size()], '\0');
        EXPECT_EQ("<" + shared + ">", "<" + text + ">");
        EXPECT_EQ(shared.compare(text), 0);
    }
    SharedText none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none, "");
    EXPECT_NE(SharedText("a"), SharedText("b"));
}
