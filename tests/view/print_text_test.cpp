#include "view/print_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintText, HtmlToText) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a < b &amp; c\n\nd", "a < b &amp; c\n\nd"},  // text keeps every character
        {"<html><p>One</p><p>Two</p></html>", "One\nTwo\n"},
        {"<div>x<br/>y<BR >z</div>", "x\ny\nz\n"},
        {"<html><style>p{}</style><script>x()</script><p>kept</p>", "kept\n"},
        {"<html>&amp;lt; &lt;b&gt; &quot;q&quot; &#39;s&#39;&nbsp;!</html>", "&lt; <b> \"q\" 's' !"},
        {"<html>1 > 0 but &gt;</html>", "1  0 but >"},
        {"<html><p>cut <b", "cut "},
    };
    for (const Case& c : cases) EXPECT_EQ(html_to_text(c.in), c.out) << c.in;
}

// Every character is 10 units wide.
int measure(std::wstring_view run) { return static_cast<int>(run.size()) * 10; }

TEST(PrintText, WrapAndLineEnds) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(wrap_print_lines(L"a\r\nb", 100, measure), (V{L"a", L"b"}));
    EXPECT_EQ(wrap_print_lines(L"a\n\nb", 100, measure), (V{L"a", L"", L"b"}));
    EXPECT_EQ(wrap_print_lines(L"a\n", 100, measure), (V{L"a"}));
    EXPECT_EQ(wrap_print_lines(L"a\rb", 100, measure), (V{L"a", L"b"}));
    // broken after the last blank that fits; the blank stays at the line's end
    EXPECT_EQ(wrap_print_lines(L"one two three", 80, measure), (V{L"one two ", L"three"}));
    // a word wider than the line breaks where it no longer fits
    EXPECT_EQ(wrap_print_lines(L"abcdefghij", 40, measure), (V{L"abcd", L"efgh", L"ij"}));
    // a character wider than the line stands alone on its line
    EXPECT_EQ(wrap_print_lines(L"ab", 5, measure), (V{L"a", L"b"}));
    // a line broken before a blank skips it
    EXPECT_EQ(wrap_print_lines(L"abcd efgh", 40, measure), (V{L"abcd", L"efgh"}));
}

TEST(PrintText, Paging) {
    const auto placed = place_print_lines(5, 48, 100, 20);  // two lines fit between 48 and 100
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_EQ(placed[0].page, 0);
    EXPECT_EQ(placed[1].y, 68);
    EXPECT_EQ(placed[2].page, 1);
    EXPECT_EQ(placed[2].y, 48);
    EXPECT_EQ(placed[4].page, 2);
    EXPECT_TRUE(place_print_lines(0, 48, 100, 20).empty());
}

}  // namespace
