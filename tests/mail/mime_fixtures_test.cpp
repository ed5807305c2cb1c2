// Whole letters in the charsets senders really use, decoded the way the body fetch and the letter
// list do it: subject through the encoded-word decoder, the text through the display-body scan,
// which converts each part's declared charset.
#include "core/charset.h"
#include "core/text_helpers.h"
#include "mail/display_body.h"
#include "mail/header_decode.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

TEST(MimeFixtures, EachLetterDecodesToItsUtf8Text) {
    auto index = read_test_json("mail/eml/index.json");
    ASSERT_TRUE(index.is_object());
    ASSERT_GE(index["messages"].size(), 7u);
    for (const auto& m : index["messages"]) {
        std::string file = m["file"];
        std::string raw = read_test_file("mail/eml/" + file);
        ASSERT_FALSE(raw.empty()) << file;
        std::string headers = raw.substr(0, raw.find("\r\n\r\n"));
        EXPECT_EQ(decode_encoded_words(header_value(headers, "Subject")), m["subject"].get<std::string>()) << file;
        std::string body = extract_display_body(raw);
        EXPECT_TRUE(is_valid_utf8(body)) << file;
        EXPECT_EQ(body, m["body"].get<std::string>()) << file;
    }
}
