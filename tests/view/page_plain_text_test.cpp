/*
 * Checks how an HTML page becomes plain text, both for a bare page and for one that carries its
 * letter in an iframe's srcdoc. Input without markup comes back as it is, while markup loses its
 * tags and gains line ends at blocks. The text written out counts against one byte limit, and a
 * note follows it where it was cut.
 */
#include "view/page_plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PagePlainText, TagsStylesAndScripts) {
    struct Case {
        std::string page, text;
    };
    // References are decoded once, so &amp;lt; ends as &lt; and not as a bracket. &#0; and the
    // lone surrogate &#xD800; become U+FFFD, and an unknown name stays as written.
    const Case cases[] = {
        {"just words &amp; more", "just words &amp; more"},
        {"<html><head><title>T</title><style>p{color:red}</style><SCRIPT>alert(1)</SCRIPT></head><body><p>Hello</p>"
         "<p>World &lt;3</p></body></html>",
         "Hello\nWorld <3\n"},
        {"<div>a<br>b</div>", "a\nb\n"},
        {"<div>  spaced\r\n text </div>", "  spaced\r\n text \n"},
        {"<html><p>Caf=C3=A9 =\r\nau lait</p></html>", "Caf\xc3\xa9 au lait\n"},
        // inline elements do not break the line; block elements and br do
        {"<html><p>Only <b>HTML</b> <a href=\"x\">here</a>.</p></html>", "Only HTML here.\n"},
        {"<html><ul><li>one</li><li>two<br/>three</li></ul><table><tr><td>a</td><td>b</td></tr></table>",
         "one\ntwo\nthree\na b\n"},
        {"<html><!-- <p>hidden</p> --><div>shown</div>", "shown\n"},
        // character references, as the page writes them and as letters do
        {"<html><div>Ada Lovelace &lt;ada@example.test&gt;</div>", "Ada Lovelace <ada@example.test>\n"},
        {"<html><p>smile &#x1F600;!</p>", "smile \xf0\x9f\x98\x80!\n"},
        {"<html><p>&#65;&#x42;&#X43; &eacute; &copy;&nbsp;&mdash; &amp;lt; &#0; &#xD800; &bogus; &Uuml;ber a & b</p>",
         "ABC \xc3\xa9 \xc2\xa9 \xe2\x80\x94 &lt; \xef\xbf\xbd \xef\xbf\xbd &bogus; \xc3\x9c" "ber a & b\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(page_to_plain_text(c.page), c.text) << c.page;
}

TEST(PagePlainText, ACutTextSaysSoAtTheCut) {
    const std::string note = kPlainTextCutNote;
    EXPECT_EQ(page_to_plain_text(std::string(9000, 'x')), std::string(kPlainTextLimit, 'x') + note);
    // A text of exactly the limit is whole, so it gets no note.
    EXPECT_EQ(page_to_plain_text(std::string(kPlainTextLimit, 'x')), std::string(kPlainTextLimit, 'x'));
    std::string html = "<html><body>";
    // Each paragraph yields five bytes, the word and its line end, so the 15000 bytes run past the
    // limit.
    for (int i = 0; i < 3000; ++i) html += "<p>word</p>";
    const std::string text = page_to_plain_text(html);
    EXPECT_EQ(text.size(), kPlainTextLimit + note.size());
    EXPECT_EQ(text.substr(0, 10), "word\nword\n");
    EXPECT_EQ(text.substr(kPlainTextLimit), note);
    // a long style block costs nothing of the budget
    EXPECT_EQ(page_to_plain_text("<html><style>" + std::string(20000, 'a') + "</style><p>kept</p>"), "kept\n");
    // the cut never splits a character
    std::string accents = "x";
    // The leading x puts every two-byte letter at an odd offset, so an even limit falls inside one
    // and the cut moves back a byte.
    for (int i = 0; i < 5000; ++i) accents += "\xc3\xa9";
    EXPECT_EQ(page_to_plain_text(accents), accents.substr(0, kPlainTextLimit - 1) + note);
}

TEST(PagePlainText, FramedLetterDocument) {
    EXPECT_EQ(unescape_attribute("&amp;lt;b&amp;gt; &quot;x&quot; &lt;p&gt; &amp;amp;"), "&lt;b&gt; \"x\" <p> &amp;");
    const std::string page =
        "<html><body><div>Subject</div><iframe sandbox=\"x\" srcdoc=\"&lt;html&gt;&lt;style&gt;p{}&lt;/style&gt;"
        "&lt;p&gt;Tom &amp;amp; Jerry&lt;/p&gt;&lt;/html&gt;\"></iframe></body></html>";
    EXPECT_EQ(letter_plain_text(page), "Subject\nTom & Jerry\n");
    EXPECT_EQ(letter_plain_text("<html><p>no frame</p></html>"), "no frame\n");
    // Page and frame share the budget: "top" and its line end use 4 bytes, leaving the frame the
    // limit less 4.
    const std::string long_frame = "<html><div>top</div><iframe srcdoc=\"" + std::string(9000, 'w') + "\"></iframe>";
    EXPECT_EQ(letter_plain_text(long_frame), "top\n" + std::string(kPlainTextLimit - 4, 'w') + kPlainTextCutNote);
}

}  // namespace
