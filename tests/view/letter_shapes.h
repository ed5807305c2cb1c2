// Letters of real shapes and any size, for the cleaner's memory tests and its benchmark.
#pragma once

#include <string>

// A shop's newsletter: rows of nested tables with links, pictures, styles and a conditional
// comment, some 24 bytes of markup to each node of the parse tree; `size` bytes or a row more.
inline std::string shop_newsletter(size_t size) {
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

// A letter of paragraphs of plain sentences; `size` bytes or a paragraph more.
inline std::string paragraph_letter(size_t size) {
    std::string doc = "<html><body><div>";
    while (doc.size() < size) doc += "<p>Dear reader, here are the words of a long letter, line after line.</p>\n";
    return doc + "</div></body></html>";
}

// Rows of a report or receipt: short cells, a few bytes of markup to each node of the tree;
// `size` bytes or a row more.
inline std::string short_cells(size_t size) {
    std::string doc = "<html><body><table>";
    for (int n = 0; doc.size() < size; ++n)
        doc += "<tr><td>" + std::to_string(n) + "</td><td>12.50</td><td>EUR</td></tr>\n";
    return doc + "</table></body></html>";
}

// Lists nested `depth` deep, each holding one item of one letter: three bytes of markup to a node.
inline std::string nested_lists(size_t depth) {
    std::string doc = "<div>";
    for (size_t i = 0; i < depth; ++i) doc += "<ul><li>x";
    return doc;
}
