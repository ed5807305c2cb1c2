/*
 * Checks the HTML built to show a letter, comparing exact strings where wording or markup matters
 * and parsing the page where its meaning does. Letters come from mail() and go through
 * build_letter_page or one of the functions that supply its parts; frame_document then takes the
 * letter's own document out of the frame, and visible_text reduces a document to the characters a
 * reader sees. The page functions read globals such as current_theme, min_sats and
 * pictures_allowed, so the LetterPage fixture sets these before a test and restores or empties
 * them after it.
 */
#include "view/letter_page.h"

#include "core/app_state.h"
#include "core/theme_palettes.h"
#include "html_probe.h"
#include "view/page_text.h"
#include "view/page_theme.h"
#include "view/remote_content.h"
#include "view/view_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

// Word n is red n, green n + 16, blue n + 32, so palette [n] reads "#0n1n2n" in hex.
ThemePalette test_palette(bool light) {
    ThemePalette p{};
    // Red sits in the lowest byte: word 4 is 0x241404 and prints as #041424. As no two of these
    // words are alike, a colour in an expected string tells which palette word the code picked.
    for (uint32_t n = 0; n < 12; ++n) p.word[n] = n | (n + 16) << 8 | (n + 32) << 16;
    // Word 12 is not a colour but the light flag; ThemeStyleBlock shows that 1 leaves the dark
    // colour rules out.
    p.word[12] = light ? 1 : 0;
    return p;
}

// The known palette and the price of 1000 sats let the expected strings hold literal colours and
// amounts.
class LetterPage : public testing::Test {
protected:
    void SetUp() override {
        saved_theme_ = current_theme;
        saved_min_ = min_sats;
        current_theme = test_palette(false);
        min_sats = 1000;
        explorer_web_host = "explorer.example";
        pictures_allowed.clear();
    }
    void TearDown() override {
        current_theme = saved_theme_;
        min_sats = saved_min_;
        pictures_allowed.clear();
    }
    ThemePalette saved_theme_{};
    int64_t saved_min_ = 0;
};

const std::string kTx = "ab" + std::string(62, 'c');

// A plain letter to which a test adds the fields it is about. The subject is a MIME encoded word
// followed by raw markup, so the header has to decode the one and escape the other; the sender's
// angle brackets need escaping too.
Letter mail(const std::string& body) {
    Letter l;
    l.uid = "12";
    l.message_id = "<m1@example.com>";
    l.subject = "=?UTF-8?B?R3LDvMOfZQ==?= <b>";
    l.from = "Ann <ann@example.com>";
    l.to = "bob@example.com";
    l.body = body;
    return l;
}

// The srcdoc of the page's frame, unescaped, or "" when the page has none.
std::string frame_document(const std::string& page) {
    size_t at = page.find("srcdoc=\"");
    if (at == std::string::npos) return "";
    // The first plain quote ends the attribute, since quotes inside the document are written as
    // entities. The 8 is the length of the searched text, its opening quote included.
    size_t end = page.find('"', at + 8);
    std::string doc = page.substr(at + 8, end - at - 8), out;
    // One pass from left to right undoes one level of escaping: &amp;lt; gives &lt; and not a bare
    // bracket, because the scan goes on behind the text it has just replaced.
    for (size_t i = 0; i < doc.size(); ++i) {
        bool matched = false;
        for (auto [entity, c] : {std::pair{"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}})
            if (doc.compare(i, std::strlen(entity), entity) == 0) {
                out += c;
                i += std::strlen(entity) - 1;
                matched = true;
                break;
            }
        if (!matched) out += doc[i];
    }
    return out;
}

TEST_F(LetterPage, HeaderBlockIsExact) {
    Letter l = mail("hi");
    // The colours are palette words: 4 for the border, 5 for text, 6 for the From and To labels, 7
    // for the kind of letter. The literal is split after \x9f because a hex escape takes in all
    // hex digits that follow, and the e of the subject would be read as one.
    EXPECT_EQ(letter_header_block(l),
              "<div style=\"margin:0 0 16px;padding:2px 2px 12px;border-bottom:1px solid #041424;color:#051525 "
              "!important;background:transparent !important;\">"
              "<div style=\"font:22px Georgia,serif;color:#051525 !important;margin:0 0 10px;\">Gr\xc3\xbc\xc3\x9f"
              "e &lt;b&gt;</div>"
              "<div style=\"font:15px 'Segoe UI',sans-serif;color:#051525 !important;margin:0 0 4px;\"><span "
              "style=\"color:#061626 !important;\">From</span> Ann &lt;ann@example.com&gt;</div>"
              "<div style=\"font:15px 'Segoe UI',sans-serif;color:#051525 !important;\"><span style=\"color:#061626 "
              "!important;\">To</span> bob@example.com <span style=\"color:#071727 !important;\">Email</span></div>"
              "</div>");
    // With nothing set but the folder, subject, sender and recipient fall back to placeholders,
    // and the folder turns the last word from Email into Skrit.
    Letter empty;
    empty.folder = "skrit";
    std::string block = letter_header_block(empty);
    EXPECT_NE(block.find("margin:0 0 10px;\">(no subject)</div>"), std::string::npos);
    EXPECT_NE(block.find("From</span> Unknown</div>"), std::string::npos);
    EXPECT_NE(block.find("To</span> Unknown <span style=\"color:#071727 !important;\">Skrit</span>"), std::string::npos);
}

TEST_F(LetterPage, NoticesAreExact) {
    const std::string firm = "<div style=\"margin:0 0 12px;padding:8px 10px;border:1px solid #071727;background:#021222;"
                             "color:#051525;font:15px 'Segoe UI',sans-serif;\">";
    const std::string quiet = "<div style=\"margin:0 0 12px;padding:8px 10px;border:1px solid #041424;background:"
                              "transparent;color:#061626 !important;font:15px 'Segoe UI',sans-serif;\">";
    const std::string anchor = "<a href=\"https://explorer.example/tx/" + kTx + "\">" + kTx + "</a></div>";
    struct Case {
        bool outgoing, sent_copy;
        int64_t sats, real;
        std::string expected;
    };
    // An outgoing letter or a sent copy is believed as it stands, and without an amount the text
    // just says Sats. For an incoming letter the amount found counts over the amount claimed: 500
    // claimed and 700 found shows 700. A found amount of -1 means the payment did not reach this
    // wallet, 0 that it is not confirmed yet.
    const Case cases[] = {
        {true, false, 0, 0, firm + "Sats were sent with this - " + anchor},
        {false, true, 250, 0, firm + "250 sats was sent with this - " + anchor},
        {false, false, 500, 700, firm + "700 sats was sent with this - " + anchor},
        {false, false, 500, -1, quiet + "The sender says 500 sats were sent with this. That payment did not reach this "
                                        "wallet - " + anchor},
        {false, false, 500, 0, quiet + "The sender says 500 sats were sent with this. Not confirmed yet - " + anchor},
        {false, false, 0, 0, quiet + "The sender says sats were sent with this. Not confirmed yet - " + anchor},
    };
    for (const Case& c : cases) {
        Letter l = mail("x");
        l.pay_tx = kTx;
        l.outgoing = c.outgoing;
        l.sent_copy = c.sent_copy;
        l.pay_sats = c.sats;
        l.pay_real = c.real;
        EXPECT_EQ(letter_notices(l), c.expected) << c.sats << " " << c.real;
    }
    // Only the letter the txid released is told it was paid; another that names it only says so.
    {
        // letter_notices takes account of the letters in live_letters, so the real list is set
        // aside and the payer stands there alone. The checks in this block are EXPECTs, so a
        // failed one does not skip moving the list back.
        std::vector<Letter> saved_live = std::move(live_letters);
        live_letters.clear();
        Letter payer = mail("x");
        payer.message_id = "<payer@example.test>";
        payer.pay_tx = payer.paid = kTx;
        payer.pay_sats = payer.pay_real = 700;
        live_letters.push_back(payer);
        Letter stranger = mail("x");
        stranger.message_id = "<stranger@example.test>";
        stranger.pay_tx = kTx;
        stranger.pay_sats = stranger.pay_real = 700;
        EXPECT_EQ(letter_notices(payer), firm + "700 sats was sent with this - " + anchor);
        EXPECT_EQ(letter_notices(stranger), quiet + "The sender says 700 sats were sent with this. That payment went "
                                                    "with another letter - " + anchor);
        live_letters = std::move(saved_live);
    }

    Letter unpaid = mail("x");
    unpaid.pay_sats = 900;
    unpaid.pay_real = 900;
    EXPECT_EQ(letter_notices(unpaid), "");

    // With ask left unset the notice names min_sats, 1000 here. An ask of the letter's own
    // replaces it, and an invoice is added after the amount.
    Letter held = mail("x");
    held.held = true;
    EXPECT_EQ(letter_notices(held), firm + "Waiting on 1000 sats</div>");
    held.ask = 1500;
    held.invoice = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    EXPECT_EQ(letter_notices(held), firm + "Waiting on 1500 sats to 1BoatSLRHtKNngkdXEeobR76b53LETtpyT</div>");

    // A held letter gets the same sentence without the link, so its pictures cannot be switched on
    // from the notice.
    EXPECT_EQ(pictures_notice(mail("x")),
              quiet + "Pictures from the internet are not shown. <a href=\"" + pictures_address() +
                  "\">Show pictures</a></div>");
    EXPECT_EQ(pictures_notice(held), quiet + "Pictures from the internet are not shown.</div>");
}

TEST_F(LetterPage, TextLettersAreEscapedInTheProgramsPage) {
    // No letter gives the themed page around empty text. The flag is true here, where the call
    // adds the pre element itself, and false below, where the markup passed in already has one.
    EXPECT_EQ(build_letter_page(nullptr), themed_text_page("", true));
    EXPECT_NE(build_letter_page(nullptr).find("<body><pre></pre></body>"), std::string::npos);

    // This body has no document markup, so it is shown as escaped text. The bold Email and the
    // calendar link are the program's own markup, and the escaping must not reach them or they
    // would be shown as source.
    Letter l = mail("<b>a & b</b>\r\nFrom ann@example.com Email\r\nA calendar notice has been added.\r\n");
    std::string page = build_letter_page(&l);
    EXPECT_EQ(page, themed_text_page(letter_header_block(l) + "<pre>&lt;b&gt;a &amp; b&lt;/b&gt;\r\nFrom "
                                     "ann@example.com <b>Email</b>\r\nA calendar notice has been added. <a href=\"" +
                                     calendar_address() + "\">add to calendar</a>\r\n</pre>", false));
    // The policy starts from nothing and lets in inline styles, data: fonts and pictures carried
    // in the letter; http and https are missing from img-src as long as remote pictures are not
    // allowed.
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
                        "'none'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'; style-src "
                        "'unsafe-inline'; font-src data:; img-src data: cid:\">"), std::string::npos);

    Letter qp = mail("caf=C3=A9 =3D done");
    EXPECT_NE(build_letter_page(&qp).find("<pre>caf\xc3\xa9 = done</pre>"), std::string::npos);
}

TEST_F(LetterPage, DocumentsSitInASandboxedFrameBelowTheProgramsRegion) {
    // The letter carries a style that hides div elements, a script, and a link stretched over the
    // whole window. The program's header and notice are made of divs, so they stay visible only if
    // the letter has a document of its own; there a fixed position counts from the frame's edges.
    Letter l = mail("<HTML><HEAD><style>div{display:none}</style></HEAD><BODY class=x>"
                    "<p>Hello there</p><script>alert(1)</script><a href=\"https://pictures.example/\" "
                    "style=\"position:fixed;top:0;left:0;right:0;bottom:0\">cover</a></BODY></HTML>");
    l.pay_tx = kTx;
    l.pay_real = 300;
    std::string page = build_letter_page(&l);
    std::string top = letter_header_block(l) + letter_notices(l);
    size_t frame = page.find("<iframe sandbox=\"allow-popups allow-top-navigation-by-user-activation\" srcdoc=\"");
    ASSERT_NE(frame, std::string::npos) << page;
    EXPECT_EQ(page.find(top), page.find("<body>") + 6);
    EXPECT_LT(page.find(top), frame);
    EXPECT_EQ(page.find("allow-scripts"), std::string::npos);
    EXPECT_EQ(page.find("allow-same-origin"), std::string::npos);

    // Read back as a browser would: the program's page holds its own markup and one frame, and the
    // letter's styles and script are nowhere in it.
    ProbedPage outer = probe_html(page);
    for (const ProbedElement& e : outer.elements) {
        EXPECT_NE(e.tag, "script");
        if (e.tag == "style") {
            EXPECT_EQ(e.text.find("display:none"), std::string::npos);
        }
    }
    EXPECT_NE(outer.text.find("300 sats was sent with this - "), std::string::npos);

    // Inside the frame the style survives, the script is gone and the body's class is now quoted.
    // Links get the target _top, so a click asks the whole view to navigate, which the sandbox
    // permits when a user made it.
    std::string doc = frame_document(page);
    EXPECT_NE(doc.find("<base target=\"_top\">"), std::string::npos);
    EXPECT_NE(doc.find("<style>div{display:none}</style>"), std::string::npos);
    EXPECT_NE(doc.find("<body class=\"x\"><p>Hello there</p><a href=\"https://pictures.example/\" target=\"_top\" "
                       "style=\"position:fixed;top:0;left:0;right:0;bottom:0\">cover</a></body>"), std::string::npos)
        << doc;
    EXPECT_EQ(doc.find("script"), std::string::npos);
    EXPECT_EQ(doc.find(top), std::string::npos);
    // The dark palette's style block sits in the letter's head.
    EXPECT_NE(doc.find("<style>img,svg,video{max-width:100%;height:auto;}html,body{background:#031323 !important;"),
              std::string::npos);
}

TEST_F(LetterPage, RemotePicturesAreHeldBackUntilAllowed) {
    Letter l = mail("<html><body><img src = 'https://track.example/p.gif'>Hi</body></html>");
    std::string page = build_letter_page(&l);
    EXPECT_NE(page.find(pictures_notice(l)), std::string::npos);
    EXPECT_LT(page.find("Show pictures"), page.find("<iframe"));
    EXPECT_NE(page.find("img-src data: cid:\">"), std::string::npos);

    // Permission is given letter by letter through letter_key and takes effect when the page is
    // built, so the page has to be built again.
    pictures_allowed.push_back(letter_key(l));
    page = build_letter_page(&l);
    EXPECT_EQ(page.find("Pictures from the internet"), std::string::npos);
    EXPECT_NE(page.find("img-src data: cid: http: https:\">"), std::string::npos);

    Letter held = mail(l.body);
    held.uid = "13";
    held.held = true;
    page = build_letter_page(&held);
    EXPECT_NE(page.find("Pictures from the internet are not shown.</div>"), std::string::npos);
    EXPECT_EQ(page.find("Show pictures"), std::string::npos);

    // A cid: address points at a part of the same message, so nothing comes from the internet and
    // no notice is due.
    Letter attached = mail("<html><body><img src=cid:part1>Hi</body></html>");
    EXPECT_EQ(build_letter_page(&attached).find("Pictures from the internet"), std::string::npos);
}

TEST_F(LetterPage, SkritDocumentsAreCleanedToo) {
    // The mixed case of the scheme must not hide it: the anchor loses its href but keeps its text,
    // while the link element goes altogether. The program's own calendar link is present all the
    // same.
    Letter l = mail("<html><body><a href=\"JavaScript:alert(1)\">pay</a><link rel=x href=y>"
                    "A calendar notice has been added.</body></html>");
    l.folder = "skrit";
    std::string doc = frame_document(build_letter_page(&l));
    EXPECT_NE(doc.find("<a>pay</a>A calendar notice has been added. <a href=\"" + calendar_address() +
                       "\">add to calendar</a>"), std::string::npos) << doc;
    EXPECT_EQ(ascii_lower(doc).find("javascript"), std::string::npos);
    EXPECT_EQ(doc.find("<link"), std::string::npos);
}

TEST_F(LetterPage, ThemeStyleBlock) {
    // A light palette adds just the size limit for pictures and leaves the letter's colours alone.
    // Without a head the block goes in front of everything, the doctype included.
    current_theme = test_palette(true);
    EXPECT_EQ(inject_theme_style("<!DOCTYPE html><p>x"),
              "<style>img,svg,video{max-width:100%;height:auto;}</style><!DOCTYPE html><p>x");
    // A dark palette forces its colours with !important: word 3 for the background, 5 for text, 7
    // for links. The head tag is found in capitals too, and its spelling is kept.
    current_theme = test_palette(false);
    EXPECT_EQ(inject_theme_style("<html><HEAD></HEAD></html>"),
              "<html><HEAD><style>img,svg,video{max-width:100%;height:auto;}html,body{background:#031323 !important;"
              "color:#051525 !important;}body *{background-color:transparent !important;color:#051525 !important;}"
              "a,a:visited,a *{color:#071727 !important;}</style></HEAD></html>");
}

// ---- no text lost --------------------------------------------------------------------------------

// The text a reader sees, without any white space (the tests compare words, not layout).
std::string visible_text(const std::string& page) {
    std::string out;
    // Binding the loop to a member of the returned object keeps the whole temporary alive until
    // the loop ends.
    for (char c : probe_html(page).text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

TEST_F(LetterPage, EveryWordOfTheLetterIsOnThePage) {
    struct Case {
        const char* name;
        const char* body;
        const char* seen;    // what a reader of the letter sees, blanks left out
        const char* absent;  // what must not be seen ("" for nothing)
    };
    // The absent column catches the opposite of lost text. A visible p tag means the document was
    // shown as source, and a visible quote and bracket mean the calendar link was put inside the
    // title, where its first quote would end the attribute.
    const Case cases[] = {
        {"the phrase of a security policy in the text",
         "<html><body><p>Intro.</p><p>Set a Content-Security-Policy header.</p><p>More.</p></body></html>",
         "Intro.SetaContent-Security-Policyheader.More.", ""},
        {"noscript, which is what shows with scripts off",
         "<html><body><noscript><p>Turn on pictures to see the offer.</p></noscript><p>Hi</p></body></html>",
         "Turnonpicturestoseetheoffer.Hi", ""},
        {"a button", "<html><body><div><button>Confirm your address</button></div></body></html>",
         "Confirmyouraddress", ""},
        {"a list of choices",
         "<html><body><div><select><option>Small</option><option>Large</option></select></div></body></html>",
         "SmallLarge", ""},
        {"a text box", "<html><body><div><textarea>Your notes here</textarea></div></body></html>",
         "Yournoteshere", ""},
        {"text of a picture", "<html><body><div><svg width=100 height=20><text x=0 y=15>Chart title</text>"
                              "</svg></div></body></html>",
         "Charttitle", ""},
        {"a formula", "<html><body><div><math><mi>x</mi><mo>=</mo><mn>2</mn></math></div></body></html>", "x=2", ""},
        {"a document without end tags", "<html><body><p>hello</p>", "hello", "<p>"},
        {"a fragment", "<div><p>Dear reader,</p><p>the news.</p></div>", "Dearreader,thenews.", "<p>"},
        {"the calendar sentence inside an attribute",
         "<html><body><p title=\"A calendar notice has been added.\">Note</p></body></html>", "Note", "\">"},
    };
    for (const Case& c : cases) {
        Letter letter = mail(c.body);
        std::string doc = frame_document(build_letter_page(&letter));
        ASSERT_NE(doc, "") << c.name;
        std::string seen = visible_text(doc);
        EXPECT_NE(seen.find(c.seen), std::string::npos) << c.name << "\n" << doc;
        // An empty string is found at position 0 of whatever is searched, so without this test the
        // cases with nothing to look for would fail.
        if (*c.absent) {
            EXPECT_EQ(seen.find(c.absent), std::string::npos) << c.name << "\n" << doc;
        }
        // The letter's own document keeps its doctype first (standards mode).
        EXPECT_EQ(doc.rfind("<!DOCTYPE html>", 0), 0u) << c.name << "\n" << doc;
    }
}

TEST_F(LetterPage, CalendarAnchorGoesIntoTextOnly) {
    // The sentence stands once in an attribute and once in text; the counts show that the title
    // came through unchanged and that one link was added, not two.
    Letter letter = mail("<html><body><p title=\"A calendar notice has been added.\">Note</p>"
                                "<p>A calendar notice has been added.</p></body></html>");
    ProbedPage page = probe_html(frame_document(build_letter_page(&letter)));
    size_t titles = 0, anchors = 0;
    for (const ProbedElement& e : page.elements)
        for (const ProbedAttribute& a : e.attributes) {
            if (a.name == "title") {
                ++titles;
                EXPECT_EQ(a.value, "A calendar notice has been added.");
            }
            if (a.name == "href" && a.value == calendar_address()) ++anchors;
        }
    EXPECT_EQ(titles, 1u);
    EXPECT_EQ(anchors, 1u);
}

TEST_F(LetterPage, ALetterOwnSecurityPolicyTagGoesAndNothingElse) {
    // The same phrase is a tag in the head and words in the body. The tag must go and the sentence
    // stay, so the cleaning cannot work by searching for the phrase alone.
    Letter letter = mail(
        "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src *\"></head>"
        "<body><p>Intro.</p><p>Set a Content-Security-Policy header.</p></body></html>");
    std::string doc = frame_document(build_letter_page(&letter));
    EXPECT_EQ(doc.find("default-src *"), std::string::npos) << doc;
    EXPECT_NE(visible_text(doc).find("Intro.SetaContent-Security-Policyheader."), std::string::npos) << doc;
}

}  // namespace
