#include "view/markup_shape.h"

#include "letter_shapes.h"
#include "view/html_sanitizer.h"

#include <gtest/gtest.h>

#include <string>

// The pre-check's estimate of the parse's peak against the parse tree's counted peak (the arena's),
// from a text letter to markup of a few bytes a node: an estimate far under would let a costly
// letter through, one far over would show ordinary letters as text.
TEST(MarkupShape, ThePeakEstimateFollowsTheParseTree) {
    std::string deep_tables, reopened_bold, style_sheet = "<html><head><style>";
    for (int i = 0; i < 1600; ++i) deep_tables += "<table><tr><td>";
    for (int i = 0; i < 2000; ++i) reopened_bold += "<p><b>x";
    for (int i = 0; i < 400; ++i) style_sheet += ".c" + std::to_string(i) + "{color:#333;margin:0 0 8px}\n";
    style_sheet += "</style></head><body><p>Hello.</p></body></html>";
    struct Case {
        const char* name;
        std::string html;
    };
    const Case cases[] = {
        {"newsletter, 2 KB", shop_newsletter(2000)},
        {"newsletter, 30 KB", shop_newsletter(30000)},
        {"newsletter, 300 KB", shop_newsletter(300000)},
        {"text letter", paragraph_letter(100000)},
        {"short table cells", short_cells(100000)},
        {"nested lists", nested_lists(2400)},
        {"deep tables", deep_tables},
        {"bold re-opened in paragraphs", reopened_bold},
        {"a long style sheet", style_sheet},
    };
    for (const Case& c : cases) {
        const MarkupShape shape = estimate_markup_shape(c.html);
        ASSERT_TRUE(shape_is_parseable(shape)) << c.name;
        const SanitizedHtml out = clean_letter_html(c.html, true);
        ASSERT_EQ(out.status, SanitizeStatus::cleaned) << c.name;
        const double ratio = static_cast<double>(shape.peak) / static_cast<double>(out.tree_bytes);
        EXPECT_GT(ratio, 0.85) << c.name;
        EXPECT_LT(ratio, 1.15) << c.name;
    }
}
