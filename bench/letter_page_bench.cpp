// Cleaning letters of every shape the markup pre-check and the tree's memory budget must bound:
// hostile shapes (comments that end at once, quotes in unquoted values, formatting elements
// re-opened in every block, end tags walking a deep stack, text under a deep formatting element,
// tags of many attributes) and real-shaped letters up to the 1.5 MB fetch cap. Goal: none takes
// more than 1 s to clean, and the parse tree with the cleaned markup stays within 10x the letter.
#include "bench_timing.h"
#include "view/html_sanitizer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile size_t sink;

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string newsletter(size_t size) {
    std::string doc = "<!DOCTYPE html><html><head><style>body{margin:0}.btn{color:#fff}</style></head>"
                      "<body bgcolor=\"#f4f4f4\"><center><table width=\"100%\" cellpadding=\"0\">\n";
    for (int n = 0; doc.size() < size; ++n) {
        const std::string i = std::to_string(n);
        doc += "<tr><td align=\"center\" style=\"padding:12px 24px\"><table class=\"col\" width=\"600\"><tr>"
               "<td width=\"120\" valign=\"top\"><a href=\"https://shop.example/p/" + i + "?utm_source=mail\">"
               "<img src=\"https://cdn.shop.example/i/" + i + ".jpg\" width=\"120\" alt=\"Item " + i + "\"></a></td>"
               "<td style=\"font-family:Arial,sans-serif;font-size:15px;color:#333333\"><h3>Offer " + i + "</h3>"
               "<p>Only &euro;19.99 this week. <b>Free</b> delivery&nbsp;&amp; returns for <i>members</i>.</p>"
               "<!--[if mso]><v:roundrect><![endif]--><a class=\"btn\" href=\"https://shop.example/buy/" + i +
               "\">Buy now</a></td></tr></table></td></tr>\n";
    }
    return doc + "</table></center></body></html>";
}

std::string text_letter(size_t size) {
    std::string doc = "<html><body><div>";
    while (doc.size() < size) doc += "<p>Dear reader, here are the words of a long letter, line after line.</p>\n";
    return doc + "</div></body></html>";
}

std::string distinct(const char* open, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(open) + std::to_string(i) + ">";
    return out;
}

std::string attribute_tags(int tags, int attributes) {
    std::string out;
    for (int t = 0; t < tags; ++t) {
        out += "<p";
        for (int i = 0; i < attributes; ++i) out += " a" + std::to_string(i);
        out += ">";
    }
    return out;
}

}  // namespace

int main() {
    constexpr size_t kCap = 1'500'000;
    struct Shape {
        const char* name;
        std::string html;
    };
    const std::vector<Shape> shapes = {
        {"newsletter, 1.4 MB", newsletter(1'400'000)},
        {"text letter, 1.4 MB", text_letter(1'400'000)},
        {"<!--> then divs", "<!-->" + repeated("<div>", (kCap - 5) / 5)},
        {"quote in unquoted value", "<p title=a\">" + repeated("<div>", 280'000) + "<p title=b\">"},
        {"3,000 bold, 5,000 blocks", "<div>" + distinct("<b id=", 3000) + "</div>" + repeated("<div>x</div>", 5000)},
        {"2,000 bold, 1.4 MB blocks",
         "<div>" + distinct("<b id=", 2000) + "</div>" + repeated("<div>x</div>", 115'000)},
        {"bold across paragraphs", repeated("<p><b>x", 200'000)},
        {"fonts across paragraphs", repeated("<p><font face=Arial>text", 60'000)},
        {"4,900 spans, </x> to cap", repeated("<span>", 4900) + repeated("</x>", 360'000)},
        {"4,900 spans, </div> to cap", repeated("<span>", 4900) + repeated("</div>", 240'000)},
        {"deep bold, text to cap", repeated("<span>", 4900) + "<b>" + std::string(kCap - 30'000, 'x')},
        {"5,000 nested divs", repeated("<div>", 5000) + std::string(kCap - 25'000, 'x')},
        {"nested lists", repeated("<ul><li>x", 2400)},
        {"400 tags of 1,000 attributes", attribute_tags(400, 1000)},
        {"short attributes", attribute_tags(5000, 60)},
    };
    std::printf("%-30s %8s %10s %10s %8s  %s\n", "shape", "MB", "clean ms", "memory x", "status", "goals 1000 ms, 10x");
    for (const Shape& s : shapes) {
        SanitizedHtml last;
        double seconds = seconds_per_call(
            [&] {
                last = clean_letter_html(s.html, true);
                sink = last.html.size();
            },
            0.5, 3);
        double memory = static_cast<double>(last.tree_bytes + last.html.size()) / static_cast<double>(s.html.size());
        std::printf("%-30s %8.2f %10.1f %10.2f %8s\n", s.name, s.html.size() / 1e6, seconds * 1e3, memory,
                    last.status == SanitizeStatus::cleaned ? "cleaned" : "refused");
    }
    return 0;
}
