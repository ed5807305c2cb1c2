// Cleaning letters of every shape the markup pre-check and the tree's memory budget must bound:
// hostile shapes (comments that end at once, quotes in unquoted values, formatting elements
// re-opened in every block, end tags walking a deep stack, text under a deep formatting element,
// tags of many attributes), markup of a few bytes to a node of the tree (short cells, nested
// lists), and real-shaped letters from 2 KB up to the 1.5 MB fetch cap. Goal: none takes more than
// 1 s to clean, and the peak of heap the cleaning holds at its worst moment (pre-check, parse tree,
// cleaned markup and all) stays within 10x the letter.
#include "bench_timing.h"
#include "heap_counter.h"
#include "core/letter.h"
#include "view/html_sanitizer.h"
#include "view/letter_page.h"
#include "view/letter_shapes.h"  // tests/view

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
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
        {"newsletter, 1.4 MB", shop_newsletter(1'400'000)},
        {"text letter, 1.4 MB", paragraph_letter(1'400'000)},
        {"newsletter, 100 KB", shop_newsletter(100'000)},
        {"text letter, 100 KB", paragraph_letter(100'000)},
        {"newsletter, 30 KB", shop_newsletter(30'000)},
        {"newsletter, 10 KB", shop_newsletter(10'000)},
        {"newsletter, 2 KB", shop_newsletter(2'000)},
        {"text letter, 10 KB", paragraph_letter(10'000)},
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
        {"2,400 nested lists", nested_lists(2400)},
        {"short table cells, 1.4 MB", short_cells(1'400'000)},
        {"short table cells, 900 KB", short_cells(900'000)},
        {"short table cells, 100 KB", short_cells(100'000)},
        // ordinary letters whose markup is a few bytes to a node: an older mailer's lines, styled words
        {"older mailer, short lines",
         "<html><body>" + repeated("<DIV><FONT face=Arial size=2>Thanks,</FONT></DIV>\r\n", 2000) + "</body></html>"},
        {"older mailer, lines",
         "<html><body>" + repeated("<DIV><FONT face=Arial size=2>A short line of the letter.</FONT></DIV>\r\n", 1400) +
             "</body></html>"},
        {"styled words", "<html><body><p>" + repeated("<span style=\"color:#333\">word</span> ", 2700) + "</p></body></html>"},
        {"400 tags of 1,000 attributes", attribute_tags(400, 1000)},
        {"short attributes", attribute_tags(5000, 60)},
    };
    // memory x: the cleaning's peak of heap; page x: that of the whole letter page (the letter's
    // own text not counted); tree x: the parse tree's blocks at their largest.
    std::printf("%-30s %6s %9s %9s %9s %7s %7s %8s  %s\n", "shape", "MB", "clean ms", "memory x", "page ms", "page x",
                "tree x", "status", "goals 1000 ms, 10x");
    for (const Shape& s : shapes) {
        const double size = static_cast<double>(s.html.size());
        SanitizedHtml last;
        double seconds = seconds_per_call(
            [&] {
                last = clean_letter_html(s.html, true);
                sink = last.html.size();
            },
            0.5, 3);
        last = SanitizedHtml();
        const size_t memory = peak_of([&] { last = clean_letter_html(s.html, true); });
        Letter letter;
        letter.subject = "A letter";
        letter.from = "shop@example.com";
        letter.to = "reader@example.com";
        letter.uid = "1";
        letter.body = s.html;
        std::string page;
        double page_seconds = seconds_per_call(
            [&] {
                page = build_letter_page(&letter);
                sink = page.size();
            },
            0.5, 3);
        page = std::string();
        const size_t page_memory = peak_of([&] { page = build_letter_page(&letter); });
        std::printf("%-30s %6.2f %9.1f %9.2f %9.1f %7.2f %7.2f %8s\n", s.name, size / 1e6, seconds * 1e3,
                    static_cast<double>(memory) / size, page_seconds * 1e3, static_cast<double>(page_memory) / size,
                    static_cast<double>(last.tree_bytes) / size,
                    last.status == SanitizeStatus::cleaned ? "cleaned" : "refused");
    }
    return 0;
}
