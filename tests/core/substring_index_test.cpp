// The index answers as std::string::find does, for every piece of a text grown in steps, over small
// alphabets (where pieces repeat and the automaton splits states most) and bytes of every value.
#include "core/substring_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

TEST(SubstringIndex, AnswersAsFindDoesWhileTheTextGrows) {
    std::mt19937 random(7);
    for (int alphabet : {1, 2, 3, 256}) {
        SubstringIndex index;
        std::string text;
        EXPECT_TRUE(index.contains(""));
        EXPECT_FALSE(index.contains("a"));
        for (int round = 0; round < 12; ++round) {
            std::string more(random() % 9, '\0');
            for (char& c : more) c = static_cast<char>(alphabet == 256 ? random() % 256 : 'a' + random() % alphabet);
            text += more;
            index.append(more);
            for (size_t from = 0; from < text.size(); ++from)
                for (size_t n = 1; from + n <= text.size(); ++n)
                    ASSERT_TRUE(index.contains(std::string_view(text).substr(from, n))) << alphabet << " " << text;
            for (int probe = 0; probe < 200; ++probe) {
                std::string piece(1 + random() % 6, '\0');
                for (char& c : piece) c = static_cast<char>(alphabet == 256 ? random() % 256 : 'a' + random() % (alphabet + 1));
                ASSERT_EQ(index.contains(piece), text.find(piece) != std::string::npos) << alphabet << " " << piece;
            }
        }
    }
}
