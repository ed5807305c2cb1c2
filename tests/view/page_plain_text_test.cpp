#include "view/page_plain_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PagePlainText, TagsStylesAndScripts) {
    struct Case {
        std::string page, text;
    };
    const Case cases[] = {
        {"just words &amp; more", "just words &amp; more"},
        {"<html><head><style>p{color:red}</style><SCRIPT>alert(1)</SCRIPT></head><body><p>Hello</p>"
         "<p>World &lt;3</p></body></html>",
         "Hello\nWorld &lt;3\n"},
        {"<div>a<br>b</div>", "a\nb\n"},
        {"<div>  spaced\r\n text </div>", "  spaced\r\n text \n"},
        {"<html><p>Caf=C3=A9 =\r\nau lait</p></html>", "Caf\xc3\xa9 au lait\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(page_to_plain_text(c.page), c.text) << c.page;
}

TEST(PagePlainText, CappedAt8000Bytes) {
    EXPECT_EQ(page_to_plain_text(std::string(9000, 'x')).size(), kPlainTextLimit);
    std::string html = "<html><body>";
    for (int i = 0; i < 3000; ++i) html += "<p>word</p>";
    const std::string text = page_to_plain_text(html);
    EXPECT_EQ(text.size(), kPlainTextLimit);
    EXPECT_EQ(text.substr(0, 10), "word\nword\n");
    // a long style block costs nothing of the budget
    EXPECT_EQ(page_to_plain_text("<html><style>" + std::string(20000, 'a') + "</style><p>kept</p>"), "kept\n");
}

TEST(PagePlainText, FramedLetterDocument) {
    EXPECT_EQ(unescape_attribute("&amp;lt;b&amp;gt; &quot;x&quot; &lt;p&gt; &amp;amp;"), "&lt;b&gt; \"x\" <p> &amp;");
    const std::string page =
        "<html><body><div>Subject</div><iframe sandbox=\"x\" srcdoc=\"&lt;html&gt;&lt;style&gt;p{}&lt;/style&gt;"
        "&lt;p&gt;Tom &amp;amp; Jerry&lt;/p&gt;&lt;/html&gt;\"></iframe></body></html>";
    EXPECT_EQ(letter_plain_text(page), "Subject\nTom &amp; Jerry\n");
    EXPECT_EQ(letter_plain_text("<html><p>no frame</p></html>"), "no frame\n");
    const std::string long_frame = "<html><div>top</div><iframe srcdoc=\"" + std::string(9000, 'w') + "\"></iframe>";
    EXPECT_EQ(letter_plain_text(long_frame).size(), kPlainTextLimit);
}

}  // namespace
