#include "mail/body_fetch.h"

#include <gtest/gtest.h>

TEST(BodyFetchParts, FetchItems) {
    TextPart small{"1.2", "base64", "utf-8", 1500000, true};
    EXPECT_EQ(body_fetch_item(small), "BODY.PEEK[1.2]");
    TextPart big{"1", "", "", 1500001, true};
    EXPECT_EQ(body_fetch_item(big), "BODY.PEEK[1]<0.1500000>");

    std::string reply =
        "* 4 FETCH (UID 9 BODY[1.2]<0> {11}\r\n<p>html</p> BODY[1.1] \"plain \\\"q\\\"\")\r\npn3 OK done\r\n";
    auto items = parse_body_items(reply);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].section, "1.2");
    EXPECT_EQ(items[0].content, "<p>html</p>");
    EXPECT_EQ(items[1].section, "1.1");
    EXPECT_EQ(items[1].content, "plain \"q\"");
    // a literal that announces more than arrived ends the scan
    EXPECT_TRUE(parse_body_items("* 1 FETCH (BODY[1] {50}\r\nshort)").empty());

    EXPECT_EQ(fetch_item_body("* 1 FETCH (UID 3 BODY[TEXT] {4}\r\nabcd)\r\n"), "abcd");
    EXPECT_EQ(fetch_item_body("* 1 FETCH (UID 3 body[] NIL)"), "");
    EXPECT_EQ(fetch_item_body("* 1 FETCH (UID 3)"), "");
    EXPECT_EQ(fetch_item_body("body"), "");
}

TEST(BodyFetchParts, DecodeAndCharsets) {
    TextPart qp{"1", "quoted-printable", "ISO-8859-1", 10, false};
    EXPECT_EQ(decode_text_part("Gr=FC=DFe", qp), "Gr\xc3\xbc\xc3\x9f" "e");
    TextPart b64{"2", "base64", "utf-8", 10, true};
    EXPECT_EQ(decode_text_part("PGI+\r\nR3LDvA==\r\n", b64), "<b>Gr\xc3\xbc");
    TextPart meta{"1", "7bit", "", 10, true};
    EXPECT_EQ(decode_text_part("<meta charset=\"windows-1252\">Caf\xe9 \x80", meta),
              "<meta charset=\"windows-1252\">Caf\xc3\xa9 \xe2\x82\xac");

    EXPECT_EQ(sniff_html_charset("<meta http-equiv=x content='text/html; charset= \"KOI8-R\"'>"), "koi8-r");
    EXPECT_EQ(sniff_html_charset("<html>"), "");
    EXPECT_EQ(sniff_html_charset("<html><body>no charset</body></html>"), "");
}

TEST(BodyFetchParts, CompleteTexts) {
    EXPECT_FALSE(text_looks_complete("short"));
    EXPECT_TRUE(text_looks_complete("plain words enough"));
    EXPECT_FALSE(text_looks_complete("<html><body><p>cut off"));
    EXPECT_TRUE(text_looks_complete("<!DOCTYPE html><p>x</p></BODY>"));
    EXPECT_TRUE(text_looks_complete("<HTML><p>x</p></HTML>"));
}
