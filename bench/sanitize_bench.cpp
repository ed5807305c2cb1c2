// Cleaning a 1 MB real-shaped HTML letter (a newsletter: nested layout tables, inline styles, a style
// sheet, links, pictures, entities, accented and non-Latin text, a tracking pixel, a script and
// handlers to drop) next to the HTML5 parser's bare parse of the same bytes in the same run. Goal:
// the cleaner within 3x of the bare parse.
#include "bench_timing.h"
#include "view/html_sanitizer.h"

#include <gumbo.h>

#include <cstdio>
#include <string>

namespace {

// Volatile, so the parse and the cleaning whose results land here cannot be optimised away.
volatile size_t sink;

// Builds the letter from a fixed head, numbered product rows and a fixed tail. The same size
// always gives the same bytes, so runs are comparable.
std::string newsletter(size_t size) {
    std::string doc =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"><html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>Weekly</title>"
        "<style type=\"text/css\">body{margin:0;padding:0}.btn{background:#e4572e;color:#fff!important}"
        "@media only screen and (max-width:600px){.col{width:100%!important}}</style>"
        "<script>window.track&&track('open')</script></head>"
        "<body bgcolor=\"#f4f4f4\" style=\"margin:0\"><center><table width=\"100%\" cellpadding=\"0\" "
        "cellspacing=\"0\" border=\"0\">\n";
    // The length is tested before each row, in UTF-8 bytes, so the last row passes the requested
    // size and the tail adds a little more.
    for (int n = 0; doc.size() < size; ++n) {
        // The row number goes into both links, the picture's address, its alt text and the
        // heading, so no two rows are identical.
        doc += "<tr><td align=\"center\" style=\"padding:12px 24px\"><table class=\"col\" width=\"600\" "
               "cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"120\" valign=\"top\"><a href=\"https://shop."
               "example/p/" + std::to_string(n) + "?utm_source=mail&amp;utm_medium=news\" onclick=\"track(this)\">"
               "<img src=\"https://cdn.shop.example/i/" + std::to_string(n) + ".jpg\" width=\"120\" height=\"90\" "
               "alt=\"Item " + std::to_string(n) + "\" style=\"display:block;border:0\"></a></td>"
               "<td style=\"font-family:Arial,sans-serif;font-size:15px;line-height:22px;color:#333333\">"
               "<h3 style=\"margin:0 0 6px\">Grüße aus München &ndash; Angebot Nr. " + std::to_string(n) + "</h3>"
               "<p style=\"margin:0 0 8px\">Only &euro;19.99 this week. Привет! 日本語のテキスト. "
               "<b>Free</b> delivery&nbsp;&amp; returns for <i>members</i>.</p>"
               "<!--[if mso]><v:roundrect href=\"https://shop.example/\"><![endif]-->"
               "<a class=\"btn\" href=\"https://shop.example/buy/" + std::to_string(n) + "\" style=\"display:inline-block;"
               "padding:8px 16px;text-decoration:none\">Buy now</a></td></tr></table></td></tr>\n";
    }
    // Closes the layout opened in the head; the 1 by 1 picture is the tracking pixel, and the
    // unsubscribe line sits outside the centred block.
    doc += "</table><img src=\"https://t.shop.example/open.gif?id=991\" width=\"1\" height=\"1\"></center>"
           "<p style=\"font-size:11px\">Unsubscribe: <a href=\"mailto:leave@shop.example\">leave@shop.example</a></p>"
           "</body></html>";
    return doc;
}

}  // namespace

int main() {
    // Built once, outside the timed calls, and kept alive throughout, since gumbo's tree points
    // into the text it parsed.
    const std::string letter = newsletter(1000 * 1000);
    double parse = seconds_per_call(
        [&] {
            // Each call frees its own tree, so memory does not pile up over the repeats; that
            // release is part of the baseline time.
            GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, letter.data(), letter.size());
            sink = out->root->v.element.children.length;
            gumbo_destroy_output(&kGumboDefaultOptions, out);
        },
        2.0, 5);
    // Takes the same letter and the same timing arguments as the bare parse, so the two figures
    // can be divided.
    double clean = seconds_per_call([&] { sink = clean_letter_html(letter, true).html.size(); }, 2.0, 5);
    // Cleans once more, untimed, just to show the output size; a megabyte here is 1,000,000 bytes.
    std::printf("letter: %.2f MB, cleaned to %.2f MB\n", letter.size() / 1e6,
                clean_letter_html(letter, true).html.size() / 1e6);
    // A parse of 10 ms and a cleaning of 25 ms would print ratio 2.50, within the goal. The goal
    // is only printed: a higher ratio does not change the exit code.
    std::printf("%-24s %8.1f ms   bare parse %8.1f ms   ratio %.2f (goal 3)\n", "clean 1 MB letter", clean * 1e3,
                parse * 1e3, clean / parse);
    return 0;
}
