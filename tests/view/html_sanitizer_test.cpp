/*
 * Feeds hostile, broken, costly and ordinary letters to the cleaner and checks what comes out,
 * where it can by parsing the result again instead of searching the raw string. The judge is
 * active_parts: it has probe_html turn the cleaned markup into elements and text, compares them
 * with lists kept here, and returns a sentence for each finding, so an empty list is a pass. The
 * tests for costly input look instead at the status, the counted bytes and a generous time guard.
 * Others go on through the letter page and the print page, where a refused letter has to appear as
 * its escaped source. The tests share only a constant table of inputs, so they can run in any
 * order.
 */
#include "view/html_sanitizer.h"

#include "html_probe.h"
#include "letter_shapes.h"
#include "view/letter_page.h"
#include "view/markup_shape.h"
#include "view/page_text.h"
#include "view/print_page.h"
#include "view/style_filter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

std::string lower(std::string s) { return ascii_lower(s); }

// The values have to be in lower case already, as the comparison is exact. Searching backwards
// from position 0 can match only at the start, so a long data address is not scanned to its end.
bool starts_with_any(const std::string& value, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (value.rfind(p, 0) == 0) return true;
    return false;
}

// What a browser would treat as an address, read the way it reads one (blanks and controls around it
// and tabs and line breaks inside it do not count).
std::string address_as_read(const std::string& value) {
    std::string out;
    // Tabs and line breaks go first and from anywhere in the value, so "jav", a tab and "ascript:"
    // join up into the scheme a browser would see.
    for (char c : value)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    // The length of 6 takes in the blank and the five control characters and leaves out the
    // literal's closing NUL. Only the front is trimmed, which is enough because callers compare
    // prefixes. A value made of nothing but these characters becomes empty, matches no allowed
    // prefix and is therefore reported.
    size_t a = out.find_first_not_of(std::string(" \x01\x02\x0b\x0c\x1f", 6));
    return a == std::string::npos ? "" : lower(out.substr(a));
}

// A plain substring search, stricter than a browser: a harmless font called "expression" would
// fail it too. The backslash is on the list because a CSS escape can spell any of the other words
// without containing them.
bool style_is_inert(const std::string& css) {
    std::string l = lower(css);
    for (const char* bad : {"url(", "@import", "expression", "behavior", "binding", "javascript", "vbscript", "\\",
                            "image-set"})
        if (l.find(bad) != std::string::npos) return false;
    return true;
}

// Everything in the cleaned markup that a browser could run, load or submit, as sentences.
std::vector<std::string> active_parts(const std::string& html) {
    std::vector<std::string> found;
    ProbedPage page = probe_html(html);
    for (const ProbedElement& e : page.elements) {
        // An element outside the HTML namespace is reported whatever its name, so an SVG or MathML
        // child with an innocent tag is found without being listed.
        if (!e.html) found.push_back("foreign element " + e.tag);
        // The one exception is a meta element whose single attribute is charset, since the cleaner
        // writes exactly that into the head of a whole document. A meta with http-equiv, or with
        // any second attribute, is still reported.
        for (const char* bad : {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "form", "input",
                                "button", "select", "textarea", "base", "meta", "link", "svg", "math", "noscript",
                                "template", "isindex", "video", "audio", "source", "param"})
            if (e.tag == bad && !(e.tag == "meta" && e.attributes.size() == 1 && e.attributes[0].name == "charset"))
                found.push_back("element " + e.tag);
        if (e.tag == "style" && !style_is_inert(e.text)) found.push_back("style sheet " + e.text);
        for (const ProbedAttribute& a : e.attributes) {
            std::string name = lower(a.name);
            // The prefix stands for all event handlers, so a rare one such as ontoggle or onbegin
            // needs no entry of its own.
            if (name.rfind("on", 0) == 0) found.push_back("handler " + name);
            for (const char* bad : {"formaction", "action", "srcset", "srcdoc", "data", "poster", "http-equiv",
                                    "xlink:href", "dynsrc", "lowsrc", "code", "codebase"})
                if (name == bad) found.push_back("attribute " + name);
            if (name == "style" && !style_is_inert(a.value)) found.push_back("style " + a.value);
            // These attributes are judged by their value, unlike the ones above, which are
            // reported for merely being there.
            if (name == "href" || name == "src" || name == "background" || name == "cite") {
                std::string v = address_as_read(a.value);
                // A list of what is allowed, so an unknown scheme fails, and so does a relative
                // address such as "x". Embedded pictures are accepted in src, background and cite
                // but not in href, where a click would open them as a page. "data:image/svg+xml"
                // matches none of the four picture types and is reported, since SVG can carry
                // script.
                bool fine = starts_with_any(v, {"http://", "https://", "//", "mailto:", "cid:", "#"}) ||
                            (name != "href" && starts_with_any(v, {"data:image/png", "data:image/gif",
                                                                   "data:image/jpeg", "data:image/webp"}));
                // The message shows the value as it was written, not the stripped form that was
                // judged, so the disguise can be seen in a failure.
                if (!fine) found.push_back(name + "=" + a.value);
            }
        }
    }
    return found;
}

// One input that two tests run: the cleaner's own and the print page's. A new entry has to suit
// both, so it must be markup that is cleaned and not refused.
struct Hostile {
    // Used only to label a failure.
    const char* name;
    std::string html;
};

// Drawn from public sanitiser test corpora and XSS payload lists; each carries the word "KEEP" as
// letter text that must survive.
const std::vector<Hostile>& hostile_inputs() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. KEEP has to stand in a text node to count. In the form entry the copy in the input's
    // value does not help, and the one after the form is what the tests find.
    static const std::vector<Hostile> cases = {
        {"script block", "<p>KEEP</p><script>alert(1)</script>"},
        {"script in capitals", "<SCRIPT SRC=http://x/x.js></SCRIPT>KEEP"},
        {"unclosed script", "KEEP<script>alert(1)"},
        {"image handler", "<img src=x onerror=alert(1)>KEEP"},
        {"handler without quotes or blanks", "<img/src='x'/onerror=alert(1)>KEEP"},
        {"body handler", "<body onload=alert(1)>KEEP"},
        {"div handler", "<div onmouseover=\"alert(1)\">KEEP</div>"},
        {"allowed link with handler", "<a href=\"https://ok.example/\" onclick=\"x()\">KEEP</a>"},
        {"script scheme", "<a href=\"javascript:alert(1)\">KEEP</a>"},
        {"script scheme in mixed case", "<a href=\"JaVaScRiPt:alert(1)\">KEEP</a>"},
        {"entity-encoded scheme",
         "<a href=\"&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;alert(1)\">KEEP</a>"},
        {"zero-padded entities", "<a href=\"&#0000106&#0000097vascript:alert(1)\">KEEP</a>"},
        {"hex entities", "<a href=\"&#x6A;&#x61;&#x76;&#x61;script&#x3A;alert(1)\">KEEP</a>"},
        {"named colon entity", "<a href=\"javascript&colon;alert(1)\">KEEP</a>"},
        {"tab-split scheme", "<a href=\"jav\tascript:alert(1)\">KEEP</a>"},
        {"encoded tab in scheme", "<a href=\"jav&#x09;ascript:alert(1)\">KEEP</a>"},
        {"newline-split scheme", "<a href=\"java\nscript:alert(1)\">KEEP</a>"},
        {"encoded newline in scheme", "<a href=\"java&#10;script:alert(1)\">KEEP</a>"},
        {"blank and control before scheme", "<a href=\" \x01javascript:alert(1)\">KEEP</a>"},
        {"vbscript scheme", "<a href=\"vbscript:msgbox(1)\">KEEP</a>"},
        {"data page link", "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">KEEP</a>"},
        {"svg picture", "<img src=\"data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+\">KEEP"},
        {"script picture source", "<img src=\"javascript:alert(1)\">KEEP"},
        {"svg handler", "<svg onload=alert(1)><circle r=4 /></svg>KEEP"},
        {"svg script", "<svg><script>alert(1)</script></svg>KEEP"},
        {"svg link", "<svg><a xlink:href=\"javascript:alert(1)\"><text y=20>x</text></a></svg>KEEP"},
        {"svg animate", "<svg><animate onbegin=alert(1) attributeName=x dur=1s></svg>KEEP"},
        {"mathml link", "<math><maction actiontype=statusline xlink:href=\"javascript:alert(1)\">x</maction></math>KEEP"},
        {"mathml style break-out", "KEEP<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style>"},
        {"style url", "<div style=\"background:url(javascript:alert(1))\">KEEP</div>"},
        {"style url with entities", "<div style=\"background:url&#40;http://x.example/a.png)\">KEEP</div>"},
        {"style expression", "<div style=\"width:expression(alert(1))\">KEEP</div>"},
        {"style escape", "<div style=\"background:u\\rl(http://x.example/a.png)\">KEEP</div>"},
        {"style comment split", "<div style=\"background:u/**/rl(http://x.example/a.png)\">KEEP</div>"},
        {"style binding", "<div style=\"-moz-binding:url(http://x.example/x.xml#x)\">KEEP</div>"},
        {"style sheet import", "<style>@import 'http://x.example/x.css';p{color:red}</style><p>KEEP</p>"},
        {"style sheet behavior", "<style>body{behavior:url(x.htc)}</style>KEEP"},
        {"style sheet image set", "<style>p{background:image-set('http://x.example/a.png' 1x)}</style>KEEP"},
        {"style end in attribute", "<style>p{font-family:'</style><script>alert(1)</script>'}</style>KEEP"},
        {"base", "<base href=\"http://x.example/\">KEEP"},
        {"base target", "<base target=\"_blank\" href=\"javascript:alert(1)//\">KEEP"},
        {"form", "<form action=\"http://x.example/\"><input name=a value=KEEP><button formaction=javascript:alert(1)>go</button></form>KEEP"},
        {"isindex", "<isindex action=javascript:alert(1) type=image>KEEP"},
        {"meta refresh", "<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">KEEP"},
        {"meta refresh in capitals", "<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"0; URL=http://x.example/\">KEEP"},
        {"frame", "<iframe src=\"javascript:alert(1)\"></iframe>KEEP"},
        {"frame document", "<iframe srcdoc=\"&lt;script&gt;alert(1)&lt;/script&gt;\"></iframe>KEEP"},
        {"frameset", "KEEP<frameset onload=alert(1)><frame src=\"http://x.example/\"></frameset>"},
        {"object", "<object data=\"javascript:alert(1)\"><param name=x value=y></object>KEEP"},
        {"embed", "<embed src=\"http://x.example/x.swf\">KEEP"},
        {"applet", "KEEP<applet code=X.class codebase=http://x.example/>x</applet>"},
        {"link", "<link rel=stylesheet href=\"http://x.example/x.css\">KEEP"},
        {"media", "KEEP<video poster=javascript:alert(1)><source onerror=alert(1)></video><audio src=x onerror=alert(1)>"},
        {"details toggle", "<details open ontoggle=alert(1)>KEEP</details>"},
        {"marquee", "<marquee onstart=alert(1)>KEEP</marquee>"},
        {"table background", "<table background=\"javascript:alert(1)\"><tr><td>KEEP</td></tr></table>"},
        {"unclosed tags", "<b><i>KEEP</b></i><div><p>more<table><tr><td><script>alert(1)"},
        {"mis-nested table", "<table><tr><td>KEEP</table><script>alert(1)</script></td>"},
        {"nested tags", "<scr<script>ipt>alert(1)</scr</script>ipt>KEEP"},
        {"doubled brackets", "<<script>script>alert(1)<</script>/script>KEEP"},
        {"tag in attribute", "<p title=\"</p><script>alert(1)</script>\">KEEP</p>"},
        {"noscript break-out", "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">KEEP</noscript>KEEP"},
        {"comment", "<!--<script>alert(1)</script>-->KEEP"},
        {"conditional comment", "<!--[if gte IE 4]><script>alert(1)</script><![endif]-->KEEP"},
        {"broken comment end", "<!-- --!><img src=x onerror=alert(1)>-->KEEP"},
        {"cdata", "<![CDATA[<script>alert(1)</script>]]>KEEP"},
        {"cdata in svg", "<svg><![CDATA[</svg><img src=x onerror=alert(1)>]]></svg>KEEP"},
        {"raw text elements", "<xmp><script>alert(1)</script></xmp><title><script>x</script></title>KEEP"},
        {"template", "<template><script>alert(1)</script></template>KEEP"},
        {"unknown tag with handler", "<o:p onclick=alert(1)>KEEP</o:p><custom-tag onfocus=alert(1)>"},
        {"plaintext", "<plaintext><script>alert(1)</script>KEEP"},
        {"whole document", "<!DOCTYPE html><html onload=x><head><script>alert(1)</script><meta http-equiv=refresh "
                           "content=0></head><body background=\"javascript:x\" onload=x>KEEP</body></html>"},
    };
    return cases;
}

TEST(LetterSanitizer, NothingActiveSurvivesAndTheTextStays) {
    for (const Hostile& c : hostile_inputs()) {
        // Each input runs as a fragment and as a whole document, because the two modes write
        // different output around the same body.
        for (bool whole : {false, true}) {
            SanitizedHtml out = clean_letter_html(c.html, whole);
            ASSERT_EQ(out.status, SanitizeStatus::cleaned) << c.name;
            std::vector<std::string> active = active_parts(out.html);
            // The message is built only when the check fails, that is when the list has an entry,
            // so front() is never called on an empty list.
            EXPECT_TRUE(active.empty()) << c.name << ": " << active.front() << "\n" << out.html;
            // The word is looked for in the text of the parsed result, so a copy left in an
            // attribute, a comment or a style sheet would not pass for letter text.
            EXPECT_NE(probe_html(out.html).text.find("KEEP"), std::string::npos) << c.name << "\n" << out.html;
        }
    }
}

TEST(LetterSanitizer, KeepsWhatALetterLooksLike) {
    const std::string letter =
        "<html><head><style>p.note{color:#336699;font-weight:bold}</style></head>"
        "<body bgcolor=\"#ffffff\"><table width=\"600\" cellpadding=\"4\"><tr><td align=\"center\">"
        "<p class=\"note\" style=\"margin:0;color:red\">Tom &amp; Jerry &lt;3</p>"
        "<a href=\"https://shop.example/offer?a=1&amp;b=2\">Offer</a> <a href=\"mailto:sales@shop.example\">Mail</a> "
        "<a href=\"#top\">Top</a><img src=\"cid:logo@shop\" alt=\"Logo\"><img src=\"https://shop.example/p.png\">"
        "<img src=\"data:image/png;base64,iVBORw0KGgo=\"></td></tr></table></body></html>";
    SanitizedHtml out = clean_letter_html(letter, true);
    ASSERT_EQ(out.status, SanitizeStatus::cleaned);
    const std::string& h = out.html;
    // A reverse search from position 0 is a prefix test: the doctype, the charset and the kept
    // style sheet must open the page in this order, with nothing before them. The letter itself
    // has neither doctype nor charset, so both come from the cleaner.
    EXPECT_EQ(h.rfind("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>p.note{color:#336699;font-weight:bold}"
                      "</style></head><body bgcolor=\"#ffffff\">", 0), 0u) << h;
    // The letter has no tbody. The HTML5 parser puts one into every table whose rows lack it, so
    // it belongs in the expected output.
    EXPECT_NE(h.find("<table width=\"600\" cellpadding=\"4\"><tbody><tr><td align=\"center\">"), std::string::npos) << h;
    EXPECT_NE(h.find("<p class=\"note\" style=\"margin:0;color:red\">Tom &amp; Jerry &lt;3</p>"), std::string::npos);
    // The target is added by the cleaner. The letter page shows a letter inside an iframe, and
    // "_top" makes a link leave that frame instead of loading within it. The jump to "#top" below
    // gets "_self", as its goal is inside the letter.
    EXPECT_NE(h.find("<a href=\"https://shop.example/offer?a=1&amp;b=2\" target=\"_top\">Offer</a>"), std::string::npos);
    EXPECT_NE(h.find("<a href=\"mailto:sales@shop.example\" target=\"_top\">Mail</a>"), std::string::npos);
    EXPECT_NE(h.find("<a href=\"#top\" target=\"_self\">Top</a>"), std::string::npos);
    EXPECT_NE(h.find("<img src=\"cid:logo@shop\" alt=\"Logo\">"), std::string::npos);
    EXPECT_NE(h.find("<img src=\"https://shop.example/p.png\">"), std::string::npos);
    EXPECT_NE(h.find("<img src=\"data:image/png;base64,iVBORw0KGgo=\">"), std::string::npos);
    // The two end tags are 7 characters each, so the last 14 must be exactly these, with nothing
    // written after the document.
    EXPECT_EQ(h.substr(h.size() - 14), "</body></html>");
    // Cleaning what was cleaned changes nothing.
    EXPECT_EQ(clean_letter_html(h, true).html, h);
}

TEST(LetterSanitizer, FragmentsStayFragmentsAndPreKeepsItsFirstLine) {
    // A fragment comes back without doctype, html or body around it, although the parser builds
    // those elements for any input.
    EXPECT_EQ(sanitize_html("<SCRIPT>alert(1)</SCRIPT>hello"), "hello");
    // The parser drops a line break that directly follows the pre tag, so the tree holds only one
    // of the two. The cleaner has to write one back: without it the first line would move up, and
    // each further cleaning would eat another break.
    EXPECT_EQ(sanitize_html("<pre>\n\nindented</pre>"), "<pre>\n\nindented</pre>");
    // The end tag of b arrives while i is still open. The parser closes both and opens i again for
    // what follows, which gives two i elements that are properly nested.
    EXPECT_EQ(sanitize_html("<b>bold<i>both</b>italic</i>"), "<b>bold<i>both</i></b><i>italic</i>");
}

TEST(LetterSanitizer, TextAfterTheDocumentIsEscapedInsideTheBody) {
    // The body fetch puts the plain part's payment line after an HTML letter's end.
    std::string body = "<html><body><p>Hi</p></body></html>\r\nPaid 5 sats. <img src=x onerror=alert(1)>";
    SanitizedHtml out = clean_letter_html(body, true);
    ASSERT_EQ(out.status, SanitizeStatus::cleaned);
    size_t end = out.html.find("</body>");
    // The HTML5 rules put text that follows the end of the document back into the body, so the
    // payment line has to turn up before the body's end tag, not after it.
    size_t paid = out.html.find("Paid 5 sats. ");
    ASSERT_NE(paid, std::string::npos) << out.html;
    EXPECT_LT(paid, end);
    // The picture after the payment line has two things to lose: its handler, and its src of "x",
    // which active_parts reports as a relative address.
    EXPECT_TRUE(active_parts(out.html).empty()) << out.html;
}

// The filter has two strengths. A part that loads something is cut out alone, while a sign that
// the sheet cannot be read reliably empties all of it.
TEST(LetterSanitizer, StyleFilterDropsOnlyWhatCouldLoadOrRun) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In the second case only the background declaration goes and both semicolons stay, hence
    // ";;". A backslash, a style end tag, or "expression" before a bracket gives an empty result,
    // even with blanks or a comment in between. The word without a bracket, as a font name, is
    // kept. Comments are removed first in effect: the "url(" inside one costs nothing but the
    // comment.
    const Case cases[] = {
        {"color:red;font-size:12px", "color:red;font-size:12px"},
        {"color:red;background:url(http://x/a.png);margin:0", "color:red;;margin:0"},
        {"@import url(x.css);p{color:red}", ";p{color:red}"},
        {"p{background:URL(x)}a{color:blue}", "p{}a{color:blue}"},
        {"<!-- p{color:red} -->", " p{color:red} "},
        {"p{color:red}/* url( */", "p{color:red} "},
        {"p{color:\\72 ed}", ""},
        {"width:expression(alert(1))", ""},
        {"width:expression (alert(1))", ""},
        {"width:EXPRESSION\t\n(alert(1))", ""},
        {"width:expression/* x */(alert(1))", ""},
        {"color:red;width:url  (x);margin:0", "color:red;;margin:0"},
        {"font-family:expression;margin:0 ", "font-family:expression;margin:0 "},
        {"p{color:red}</style><script>", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(filter_style(c.in), c.out) << c.in;
}

// ---- bad input ----------------------------------------------------------------------------------

bool is_valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xE2 shifted right by 4 is 14, so three
        // bytes are expected. A continuation byte such as 0x80 fits no pattern and gives 0, which
        // is rejected in lead position.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Zero would also keep the loop from moving on. The size check comes before the
        // continuation bytes are read, so a sequence cut off at the end of the string is not read
        // past.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

// Only the body matters to the tests. The other fields are fixed so that the page builders get a
// filled-in letter.
Letter html_letter(const std::string& body) {
    Letter letter;
    letter.subject = "Big";
    letter.from = "a@example.com";
    letter.to = "b@example.com";
    letter.uid = "7";
    letter.body = body;
    return letter;
}

TEST(LetterSanitizerBadInput, InvalidUtf8AndNulBytesGiveValidTextWithoutNul) {
    // Built from a count and a character because a NUL inside a literal would end the string there
    // when it is converted.
    const std::string nul(1, '\0');
    // Holds four kinds of damage: bytes that never occur in UTF-8 (ff, fe), a two-byte lead
    // followed by a bracket (c3), a three-byte sequence cut short by a tag (e2 82), and a
    // continuation byte on its own (80). NUL bytes stand in both text runs.
    std::string body = "<html><body><p title=\"\xff\xfe\">a\xc3(b" + nul + "c\xe2\x82</p>\x80<b>" + nul +
                       "KEEP</b></body></html>";
    SanitizedHtml out = clean_letter_html(body, true);
    ASSERT_EQ(out.status, SanitizeStatus::cleaned);
    EXPECT_TRUE(is_valid_utf8(out.html)) << out.html;
    EXPECT_EQ(out.html.find('\0'), std::string::npos);
    EXPECT_NE(out.html.find("KEEP"), std::string::npos);
    Letter letter = html_letter(body);
    std::string page = build_letter_page(&letter);
    // The iframe shows that the letter was still displayed as HTML: bad bytes are repaired, not a
    // reason to fall back to the text page.
    EXPECT_NE(page.find("<iframe"), std::string::npos);
}

TEST(LetterSanitizerBadInput, DeepNestingEndsInTheTextPage) {
    std::string deep = "<html><body>";
    for (int i = 0; i < 100000; ++i) deep += "<div>";
    deep += "KEEP</body></html>";
    // One clock covers both the direct cleaning and the page, so the limit below is for the two
    // together.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(clean_letter_html(deep, true).status, SanitizeStatus::refused);
    Letter letter = html_letter(deep);
    std::string page = build_letter_page(&letter);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(page.find("<iframe"), std::string::npos);
    // The innermost div, the text and the end tag appear escaped and side by side, so the fallback
    // shows the source to its end instead of cutting it off.
    EXPECT_NE(page.find("&lt;div&gt;KEEP&lt;/body&gt;"), std::string::npos);
    EXPECT_LT(seconds, 30.0);  // a guard against a hang, not a speed goal
}

// Reserves the full size first, as the results run to more than a megabyte: "<p><b>x" 200,000
// times is 1.4 MB.
std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(LetterSanitizerBadInput, CostlyMarkupIsRefusedAndSloppyMarkupIsNot) {
    // The names all differ because the parser drops a repeated attribute, and then the tag would
    // not grow.
    std::string attributes = "<div";
    for (int i = 0; i < 200000; ++i) attributes += " a" + std::to_string(i);
    struct Case {
        const char* name;
        std::string html;
        // True where the letter must be cleaned, false where it must be turned away.
        bool parsed;
    };
    // The unclosed fonts in paragraphs hold the limit from both sides: 5,000 paragraphs must pass
    // and 60,000 must not, so a limit moved past either number fails here.
    const Case cases[] = {
        // End tags that close nothing leave the elements open: the parser nests them all.
        {"self-closed divs", repeated("<div/>", 60000), false},
        {"unmatched end tags", repeated("<div></x>", 60000), false},
        {"void end tags", repeated("<div></br>", 60000), false},
        {"end tag behind a block", repeated("<span><div></span>", 30000), false},
        {"raw text end tags", repeated("<div><title>t</title>", 60000), false},
        // Formatting left open is re-opened by the parser in every paragraph (three alike at most):
        // fine for a letter, refused when the tree would grow past its budget (below).
        {"formatting", repeated("<p><b>", 2000), true},
        {"one tag, many attributes", attributes + ">", false},
        // What real letters do: unclosed font and paragraph tags, cells without end tags.
        {"unclosed fonts in paragraphs", repeated("<p><font face=Arial>text", 5000), true},
        {"unclosed fonts in 60,000 paragraphs", repeated("<p><font face=Arial>text", 60000), false},
        {"unclosed fonts in cells", "<table>" + repeated("<tr><td><font size=2>x</td>", 20000) + "</table>", true},
        {"nested lists", repeated("<ul><li>x", 2000), true},
    };
    for (const Case& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        // The word goes at the very end, so finding it in a cleaned result shows that the letter
        // was handled to its last byte.
        SanitizedHtml out = clean_letter_html(c.html + "KEEP", false);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(out.status == SanitizeStatus::cleaned, c.parsed) << c.name;
        if (c.parsed) {
            EXPECT_NE(out.html.find("KEEP"), std::string::npos) << c.name;
        }
        EXPECT_LT(seconds, 20.0) << c.name;  // a guard against a hang, not a speed goal
    }
    // Three equal formatting elements are as many as the parser keeps for re-opening. At that
    // number the tags come out as written, with the missing end tags added.
    EXPECT_EQ(sanitize_html("<b><b><b>x"), "<b><b><b>x</b></b></b>");
}

TEST(LetterSanitizerBadInput, DeepTablesBelowTheLimitAreWalkedWithoutRecursion) {
    // Each table opens four elements (table, tbody, tr, td): 6,400 deep after the parse.
    std::string deep;
    // No end tags are written, so the parser has to hold all 1,600 tables open until the input
    // ends.
    for (int i = 0; i < 1600; ++i) deep += "<table><tr><td>";
    deep += "KEEP";
    SanitizedHtml out = clean_letter_html(deep, false);
    ASSERT_EQ(out.status, SanitizeStatus::cleaned);
    // The word sits in the innermost cell, and the end tags after it must come from the inside
    // out, in the exact reverse of the opening order.
    EXPECT_NE(out.html.find("<td>KEEP</td></tr></tbody></table>"), std::string::npos);
    size_t opened = 0;
    for (size_t at = out.html.find("<table>"); at != std::string::npos; at = out.html.find("<table>", at + 1)) ++opened;
    EXPECT_EQ(opened, 1600u);
}

TEST(LetterSanitizerBadInput, TenMegabyteLetterEndsInAPage) {
    std::string chunk =
        "<tr><td style=\"padding:4px;color:#333\"><a href=\"https://shop.example/item?id=42&amp;ref=mail\">"
        "Item 42</a> &ndash; only &euro;9.99 <img src=\"https://cdn.shop.example/i/42.png\" width=\"64\"></td></tr>\n";
    // A row is about 200 bytes, so ten million bytes take some 50,000 rows.
    std::string body = "<html><body><table>";
    while (body.size() < 10 * 1000 * 1000) body += chunk;
    body += "</table>KEEP</body></html>";
    Letter letter = html_letter(body);
    std::string page = build_letter_page(&letter);
    // A refused letter's page has no iframe, so this also shows that size alone does not get an
    // ordinary letter refused.
    EXPECT_NE(page.find("<iframe"), std::string::npos);
    EXPECT_NE(page.find("KEEP"), std::string::npos);
    // The rows load their picture over https, which is what calls for the notice.
    EXPECT_NE(page.find("Pictures from the internet are not shown."), std::string::npos);
}

// Shapes that cost the parser far more than their size: each is refused, quickly, before the parse
// or by the tree's memory budget; none may make a tree or a page many times its size.
TEST(LetterSanitizerBadInput, HostileShapesAreRefusedInBoundedTimeAndMemory) {
    std::string distinct_bold, distinct_bold_ids, thousand_attributes;
    // Gives 400 tags of 1,000 attributes, 400,000 in all, so the cost is spread over many tags
    // where the earlier test had one huge tag.
    for (int tag = 0; tag < 400; ++tag) {
        thousand_attributes += "<p";
        for (int i = 0; i < 1000; ++i) thousand_attributes += " a" + std::to_string(i);
        thousand_attributes += ">";
    }
    // The ids make every b different. The parser's limit of three applies only to identical
    // elements, so all 3,000 stay waiting and are opened again in each of the 5,000 blocks: 15
    // million elements from a small letter.
    for (int i = 0; i < 3000; ++i) distinct_bold += "<b id=" + std::to_string(i) + ">";
    for (int i = 0; i < 2000; ++i) distinct_bold_ids += "<b id=n" + std::to_string(i) + ">";
    struct Case {
        const char* name;
        std::string html;
    };
    // The span cases are 4,900 deep, less than the 6,400 at which the nested tables above are
    // still cleaned, so they aim at work and not at depth. With 200,000 end tags that each walk
    // the stack, the parser would take about 980 million steps.
    const Case cases[] = {
        // The tokenizer ends these comments at once; what follows is markup.
        {"empty comment, then deep divs", "<!-->" + repeated("<div>", 100000)},
        {"comment of one dash, then deep divs", "<!--->" + repeated("<div>", 100000)},
        {"comment ended by --!>, then deep divs", "<!-- a --!>" + repeated("<div>", 100000) + "-->"},
        // A quote inside an unquoted value is part of the value.
        {"quote in an unquoted value", "<p title=a\">" + repeated("<div>", 100000) + "<p title=b\">"},
        // Formatting elements closed by a block are re-opened in every later block.
        {"3,000 bold re-opened in 5,000 blocks", "<div>" + distinct_bold + "</div>" + repeated("<div>x</div>", 5000)},
        {"2,000 bold re-opened, 52 KB", "<div>" + distinct_bold_ids + "</div>" + repeated("<div>x</div>", 3000)},
        // End tags of elements that are not open make the parser walk the whole stack.
        {"end tags walking a deep stack", repeated("<span>", 4900) + repeated("</x>", 200000)},
        {"block end tags walking a deep stack", repeated("<span>", 4900) + repeated("</div>", 200000)},
        // Every character looks the last formatting element up in a deep stack.
        {"text under a deep formatting element", repeated("<span>", 4900) + "<b>" + std::string(1000000, 'x')},
        {"tags of 1,000 attributes", thousand_attributes},
        // Formatting re-opened in every paragraph makes a tree a hundred times the letter.
        {"bold left open across 200,000 paragraphs", repeated("<p><b>x", 200000)},
    };
    for (const Case& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        SanitizedHtml out = clean_letter_html(c.html + "KEEP", true);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(out.status, SanitizeStatus::refused) << c.name;
        // The 4 is the length of the appended word, since the budget is worked out from what was
        // really parsed. The bound applies to refused letters too: a parse that is broken off may
        // not have passed it.
        EXPECT_LE(out.tree_bytes, tree_budget(c.html.size() + 4)) << c.name;
        EXPECT_LT(seconds, 20.0) << c.name;  // a guard against a hang, not a speed goal
    }
    // A parse whose tree outgrows its budget, or whose memory runs out, ends in a refusal: the
    // parser is left at the allocation that failed, never handed a null.
    const std::string letter = "<html><body>" + repeated("<p class=x>Words of an ordinary letter.</p>", 5000);
    // The third argument replaces the usual budget. The letter is about 215,000 bytes and the cap
    // 65,536, so the tree cannot fit and the parse has to stop part of the way through.
    SanitizedHtml capped = clean_letter_html(letter, true, 64 * 1024);
    EXPECT_EQ(capped.status, SanitizeStatus::refused);
    // A refusal hands back no partial markup that a caller could show by mistake.
    EXPECT_TRUE(capped.html.empty());
    EXPECT_LE(capped.tree_bytes, 64u * 1024);
    // The same letter passes under its normal budget, which proves that the cap alone caused the
    // refusal.
    EXPECT_EQ(clean_letter_html(letter, true).status, SanitizeStatus::cleaned);
    // The letter page shows a refused letter as its escaped source.
    Letter refused = html_letter("<html><body><!-->" + repeated("<div>", 100000) + "KEEP</body></html>");
    std::string page = build_letter_page(&refused);
    EXPECT_EQ(page.find("<iframe"), std::string::npos);
    EXPECT_NE(page.find("&lt;!--&gt;&lt;div&gt;"), std::string::npos);
}

TEST(LetterSanitizerBadInput, ParsedLettersStayWithinAFewTimesTheirSize) {
    struct Case {
        const char* name;
        std::string html;
    };
    std::string cells = "<table>";
    for (int i = 0; i < 5000; ++i)
        cells += "<tr><td style=\"padding:4px\"><a href=\"https://shop.example/" + std::to_string(i) +
                 "\">Item</a> <b>only</b> 9.99</td></tr>\n";
    cells += "</table>";
    // In the last case the quote belongs to the attribute name, and the ">" inside the quoted
    // value of c does not end the tag. A count that took the first quote for the start of a value
    // would lose its place in every paragraph.
    const Case cases[] = {
        {"a table letter", cells},
        {"bold left open across paragraphs", repeated("<p><b>x", 2000)},
        {"a comment that only looks like it ends", "<!-- <!--> -->" + repeated("<p>text</p>", 20000)},
        {"quotes in attribute names", repeated("<p a\"b=1 c='d>'>x</p>", 10000)},
    };
    for (const Case& c : cases) {
        SanitizedHtml out = clean_letter_html(c.html + "KEEP", false);
        ASSERT_EQ(out.status, SanitizeStatus::cleaned) << c.name;
        EXPECT_NE(out.html.find("KEEP"), std::string::npos) << c.name;
        // The fixed part is needed by the bold case. Each paragraph re-opens up to three b
        // elements before its own, so 7 bytes come back as about 36, or 72,000 for 2,000
        // paragraphs, while four times the letter is only 56,000.
        EXPECT_LE(out.html.size(), 4 * c.html.size() + 65536) << c.name;
        EXPECT_LE(out.tree_bytes, tree_budget(c.html.size() + 4)) << c.name;
    }
}

TEST(LetterSanitizerBadInput, OrdinaryLettersParseWithinTenTimesTheirSize) {
    const std::string newsletter = shop_newsletter(300000), paragraphs = paragraph_letter(300000);
    // Goes over pointers because a braced list of strings would copy both letters.
    for (const std::string* letter : {&newsletter, &paragraphs}) {
        SanitizedHtml out = clean_letter_html(*letter, true);
        ASSERT_EQ(out.status, SanitizeStatus::cleaned);
        // Stricter than the budget, since there is no fixed allowance on top: at this size it
        // would hide little anyway.
        EXPECT_LE(out.tree_bytes, 10 * letter->size()) << letter->substr(0, 40);
    }
}

// The parse tree's counted peak for letters of every size and density: a short newsletter is held
// within ten times its size and a few blocks' room, markup of a few bytes a node within the
// budget (ten times the letter and the fixed allowance), and what would pass the budget is
// refused before it is parsed.
TEST(LetterSanitizerMemory, TreesStayWithinTheirBudgetOrTheLetterIsRefused) {
    struct Case {
        const char* name;
        std::string html;
        size_t tree_limit;  // 0: refused before the parse
    };
    // The 4,096 bytes matter only for short letters: at 2,000 bytes the limit is 24,096, at
    // 100,000 they add less than half a percent.
    auto ten_times = [](const std::string& letter) { return 10 * letter.size() + 4096; };
    const std::string newsletter_2k = shop_newsletter(2000), newsletter_10k = shop_newsletter(10000),
                      newsletter_30k = shop_newsletter(30000), newsletter_100k = shop_newsletter(100000),
                      text_10k = paragraph_letter(10000), cells = short_cells(100000), lists = nested_lists(2400);
    // Short cells pass at 100 KB and are refused at 900 KB, though the shape is the same. Their
    // tree needs more than ten times the markup, and the fixed allowance makes up the difference
    // only while the letter is small.
    const Case cases[] = {
        {"newsletter, 2 KB", newsletter_2k, ten_times(newsletter_2k)},
        {"newsletter, 10 KB", newsletter_10k, ten_times(newsletter_10k)},
        {"newsletter, 30 KB", newsletter_30k, ten_times(newsletter_30k)},
        {"newsletter, 100 KB", newsletter_100k, ten_times(newsletter_100k)},
        {"text letter, 10 KB", text_10k, ten_times(text_10k)},
        {"short table cells, 100 KB", cells, tree_budget(cells.size())},
        {"2,400 nested lists", lists, tree_budget(lists.size())},
        {"short table cells, 900 KB", short_cells(900000), 0},
        {"short table cells, 1.4 MB", short_cells(1400000), 0},
    };
    for (const Case& c : cases) {
        const SanitizedHtml out = clean_letter_html(c.html, true);
        if (c.tree_limit == 0) {
            EXPECT_EQ(out.status, SanitizeStatus::refused) << c.name;
            EXPECT_EQ(out.tree_bytes, 0u) << c.name;  // refused by the estimate, not half-way
            continue;
        }
        ASSERT_EQ(out.status, SanitizeStatus::cleaned) << c.name;
        EXPECT_LE(out.tree_bytes, c.tree_limit) << c.name;
    }
}

// The page is written into what the tree gives back: the tree goes back in the order it was built
// while the page grows in pieces that never move, so the cleaning holds little beyond the tree at
// its largest, and the page comes back at its own size, not in room doubled as it grew.
TEST(LetterSanitizerMemory, ThePageGrowsIntoWhatTheTreeGivesBack) {
    const std::string letters[] = {shop_newsletter(2000),   shop_newsletter(10000),   shop_newsletter(100000),
                                   paragraph_letter(10000), paragraph_letter(100000), short_cells(100000)};
    for (const std::string& letter : letters) {
        const SanitizedHtml out = clean_letter_html(letter, true);
        ASSERT_EQ(out.status, SanitizeStatus::cleaned) << letter.size();
        // Compares the peak of tree and page together with the peak of the tree alone. Keeping the
        // whole tree until the page is finished would exceed the 512 bytes of slack by about the
        // size of the page.
        EXPECT_LE(out.held_bytes, out.tree_bytes + 512) << letter.substr(0, 60) << " " << letter.size();
        // Capacity is never below size, so the unsigned difference cannot wrap. A string grown by
        // doubling could have nearly its own length to spare.
        EXPECT_LT(out.html.capacity() - out.html.size(), 64u) << letter.substr(0, 60) << " " << letter.size();
    }
}

TEST(LetterPrintPage, TheEmailPrintPageIsCleanedLikeTheLetterPage) {
    for (const Hostile& c : hostile_inputs()) {
        // The print page gets each input in both forms a letter can have, a fragment inside a div
        // and a complete document.
        for (const std::string& body : {std::string("<div>") + c.html + "</div>",
                                        "<html><body>" + std::string(c.html) + "</body></html>"}) {
            Letter letter = html_letter(body);
            std::string page = build_print_page(letter);
            // The finished page is judged, not just the letter in it, so the page's own frame must
            // also do without scripts, forms, linked style sheets and handlers.
            std::vector<std::string> active = active_parts(page);
            EXPECT_TRUE(active.empty()) << c.name << ": " << active.front() << "\n" << page;
            EXPECT_NE(probe_html(page).text.find("KEEP"), std::string::npos) << c.name << "\n" << page;
        }
    }
    // Markup the cleaner refuses prints as escaped text.
    Letter deep = html_letter("<html><body><!-->" + repeated("<div>", 100000) + "KEEP</body></html>");
    std::string page = build_print_page(deep);
    // The escaped source has to start directly after the pre tag, which shows that the letter was
    // printed from its first character as text.
    EXPECT_NE(page.find("<pre>&lt;html&gt;"), std::string::npos);
    EXPECT_TRUE(active_parts(page).empty());
}

}  // namespace
