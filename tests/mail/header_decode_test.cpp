/*
 * These tests fix how mail headers and encoded text are decoded, from the byte level up: base64
 * and quoted-printable first, then the Q form used in headers, then the lookup of a folded header,
 * then whole encoded words. Tables of input and expected output pin the lenient treatment of
 * malformed text. The encoded-word tests also require valid UTF-8 whatever bytes come in, with
 * large and random headers as input.
 */
#include "core/charset.h"
#include "mail/header_decode.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

TEST(Base64, DecodesWithPaddingBase64UrlAndStopsAtBadGroups) {
    // Decoding works on groups of four characters, and a group yields only the bytes that are
    // complete before its first bad character. "QUI" gives two bytes, while a lone "Q" carries 6
    // bits and gives none.
    struct Row { std::string in, want; } rows[] = {
        {"QUJD", "ABC"},
        {"QUI", "AB"},
        {"QUI=", "AB"},
        {"QQ", "A"},
        {"Q", ""},
        {"", ""},
        {"QUJD\r\nREVG", "ABC"},  // the group that begins with CR ends the result
        {"QUJDRA", "ABCD"},
        {"QU=D", "A"},                // third invalid, fourth valid: one byte
        {"QQ==QUJD", "AABC"},         // decoding goes on after a short group
        {"+/+/", "\xFB\xFF\xBF"},
        {"-_-_", "\xFB\xFF\xBF"},     // base64url
        {"w7_Dvg", "\xC3\xBF\xC3\xBE"},
        {"QU\xC3\xA9J", "A"},
    };
    for (const auto& r : rows) EXPECT_EQ(base64_decode(r.in), r.want) << r.in;
}

TEST(QuotedPrintable, SoftBreaksHexAndStrayEquals) {
    // A "=" that starts neither a line break nor two hex digits is copied as it stands, and
    // reading goes on with the next character: in "==41" the first "=" stays and "=41" becomes
    // "A".
    struct Row { std::string in, want; } rows[] = {
        {"a=\r\nb=3Dc", "ab=c"},
        {"a=\nb", "ab"},
        {"a=\rXb", "ab"},  // "=", CR and the byte after it
        {"caf=E9 caf=e9", "caf\xE9 caf\xE9"},
        {"x=4", "x=4"},    // "=" and one digit are kept
        {"end=", "end="},
        {"=4g=G4", "=4g=G4"},
        {"==41", "=A"},
        {"=\r", ""},
        {"plain text", "plain text"},
    };
    for (const auto& r : rows) EXPECT_EQ(decode_quoted_printable(r.in), r.want) << r.in;
    EXPECT_TRUE(looks_quoted_printable("a=3Db"));
    EXPECT_TRUE(looks_quoted_printable("=3d"));
    EXPECT_TRUE(looks_quoted_printable("line=\r\nnext"));
    EXPECT_TRUE(looks_quoted_printable("=\n"));
    // "=41" would decode to "A", yet it does not count as a sign of quoted-printable, since plain
    // text often holds such assignments.
    EXPECT_FALSE(looks_quoted_printable("a = b, x=41"));
    EXPECT_FALSE(looks_quoted_printable("="));
}

TEST(QEncoding, UnderscoreAndHex) {
    // An escape takes exactly two digits, so the "r" after "=B6" stays a letter.
    EXPECT_EQ(decode_q_encoding("_W=C3=B6rld_"), " W\xC3\xB6rld ");
    EXPECT_EQ(decode_q_encoding("a=4"), "a=4");
    EXPECT_EQ(decode_q_encoding("=ZZ"), "=ZZ");
}

TEST(HeaderValue, UnfoldsTrimsAndMatchesAnyCase) {
    // The block mixes forms the lookup must accept: folds with tab or spaces, a space before the
    // colon, a repeated name of which the first counts, and a header after a blank line.
    const std::string block =
        "Received: from a\r\n\tby b\r\n"
        "Content-Type : text/plain;\r\n"
        "    charset=\"utf-8\"\r\n"
        "subject:   first  \r\n"
        "Subject: second\r\n"
        "\r\n"
        "X-After-Blank: still read\n"
        "NoColonLine\r\n"
        "Empty:\r\n";
    EXPECT_EQ(header_value(block, "content-type"), "text/plain; charset=\"utf-8\"");
    EXPECT_EQ(header_value(block, "SUBJECT"), "first");
    EXPECT_EQ(header_value(block, "Received"), "from a by b");
    EXPECT_EQ(header_value(block, "x-after-blank"), "still read");
    EXPECT_EQ(header_value(block, "Empty"), "");
    EXPECT_EQ(header_value(block, "Missing"), "");
    EXPECT_EQ(header_value("", "Subject"), "");
    // The value ends with the input here, without a final line end, and each fold leaves one
    // space.
    EXPECT_EQ(header_value("Subject: a\r\n b\r\n c", "subject"), "a b c");
}

// RFC 2047 section 8 and headers as real senders write them.
TEST(EncodedWords, PublicExamplesAndRealWorldHeaders) {
    // Each row of the file is a pair of raw header and expected text.
    auto data = read_test_json("mail/encoded_words.json");
    ASSERT_TRUE(data.is_object());
    for (const auto& row : data["cases"])
        EXPECT_EQ(decode_encoded_words(row[0].get<std::string>()), row[1].get<std::string>()) << row[0];
}

TEST(EncodedWords, RawBytesAndFoldedHeaders) {
    EXPECT_EQ(decode_encoded_words("caf\xE9\tbar"), "caf\xC3\xA9 bar") << "raw Latin-1 and a tab";
    // A stray raw byte does not garble the decoded word beside it.
    EXPECT_EQ(decode_encoded_words("caf\xE9 =?utf-8?q?=C3=B6?="), "caf\xC3\xA9 \xC3\xB6");
    // White space between two neighbouring encoded words is dropped, the fold included. The space
    // in the result comes from the "_" inside the second word.
    const std::string block = "Subject: =?utf-8?B?SGVsbG8=?=\r\n =?utf-8?q?_W=C3=B6rld?=\r\n";
    EXPECT_EQ(decode_encoded_words(header_value(block, "subject")), "Hello W\xC3\xB6rld");
    // Both control bytes become spaces and the last space is trimmed. The literal is split because
    // "b" and "c" would otherwise be read as further hex digits.
    EXPECT_EQ(clean_header_value("a\x01" "b\x7F" "c "), "a b c");
}

TEST(EncodedWords, HostileHeadersStayLinearAndValid) {
    std::string many;
    // 240000 bytes of openings that never close: searching the whole rest again for each one would
    // make the run very long.
    for (int i = 0; i < 40000; ++i) many += "=?a?b?";
    EXPECT_TRUE(is_valid_utf8(decode_encoded_words(many)));
    std::string opens;
    // Good words alternate with a byte that is never valid in UTF-8, so raw and decoded text must
    // be joined 40000 times.
    for (int i = 0; i < 40000; ++i) opens += "=?utf-8?q?x?= \xFF";
    EXPECT_TRUE(is_valid_utf8(decode_encoded_words(opens)));
    uint32_t seed = 99;
    const char alphabet[] = "=?QqBb_\r\n \t\x80\xC3\xE9utf8-AZ";
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        for (int i = 0; i < round % 60; ++i) {
            seed = seed * 1103515245 + 12345;
            // The minus one leaves out the terminating zero of the array.
            s += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        ASSERT_TRUE(is_valid_utf8(decode_encoded_words(s))) << round;
    }
}
