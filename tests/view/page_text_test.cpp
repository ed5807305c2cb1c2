/*
 * Checks the small text helpers behind a letter's page, which tell HTML from plain words, escape
 * text, write colours and embolden labels, and the reading of a payment note into a Letter. The
 * payment cases feed a header value and a body to one call and then look at the transaction id and
 * amount left in the letter.
 */
#include "view/page_text.h"
#include "view/payment_note.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PageText, HtmlDetection) {
    struct Case {
        std::string text;
        bool looks, complete, full;
    };
    // Completeness is asked only of text that looks like HTML, so plain words count as complete. A
    // closing body tag makes a full document but not a complete one; that takes the closing html
    // tag.
    const Case cases[] = {
        {"plain words", false, true, false},
        {"<DIV>x</DIV>", true, false, false},
        {"<!DOCTYPE html><p>x</p></BODY>", true, false, true},
        {"<table><tr><td>x</td></tr></table></html>", true, true, true},
        {std::string(500, ' ') + "<html></html>", false, true, false},  // the mark must be in the first 500 bytes
        {"<p>x</p></html>", false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(looks_like_html(c.text), c.looks) << c.text;
        EXPECT_EQ(html_is_complete(c.text), c.complete) << c.text;
        EXPECT_EQ(is_full_document(c.text), c.full) << c.text;
    }
}

TEST(PageText, EscapingColoursAndLabels) {
    EXPECT_EQ(escape_html("<a href=\"x\">Tom & Jerry's</a>"), "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry's&lt;/a&gt;");
    // Red sits in the lowest byte: 0x00332211 gives 11, 22, 33 in CSS order.
    EXPECT_EQ(colour_to_css(0x00332211), "#112233");
    EXPECT_EQ(colour_to_css(0x00ABCDEF), "#efcdab");

    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"From ann@example.com Email\r\nnext", "From ann@example.com <b>Email</b>\r\nnext"},
        {"From ann@example.com Email", "From ann@example.com <b>Email</b>"},
        {"From ann.example.com Email\n", "From ann.example.com Email\n"},     // no at-sign
        {"From ann@example.com Email \n", "From ann@example.com Email \n"},   // a blank after the label
        {"x\nFrom a@b Email\nFrom c@d Email", "x\nFrom a@b <b>Email</b>\nFrom c@d <b>Email</b>"},
    };
    for (const Case& c : cases) EXPECT_EQ(bold_email_labels(c.in), c.out) << c.in;
}

TEST(PaymentNote, HeaderBodyAndPaidLine) {
    const std::string upper(64, 'A'), lower(64, 'a'), other = std::string(63, 'b') + "c";
    Letter l;
    parse_payment_note(l, "txid=" + upper + "; sats=1500; ord=", "");
    EXPECT_EQ(l.pay_tx, lower);
    EXPECT_EQ(l.pay_sats, 1500);

    // Header and body both name a payment here, and the body's paid line wins: 2000 over 1500,
    // with its own id.
    parse_payment_note(l, "X-Pennart: txid=" + upper + "; sats= 1500", "Hello\r\n\r\nPaid 2000 sats. " + other + "\r\n");
    EXPECT_EQ(l.pay_tx, other);
    EXPECT_EQ(l.pay_sats, 2000);

    Letter zero;
    // An amount of zero voids the whole line, so its well-formed id is not taken either.
    parse_payment_note(zero, "", "Paid 0 sats. " + other);
    EXPECT_EQ(zero.pay_tx, "");
    EXPECT_EQ(zero.pay_sats, 0);

    Letter short_id;
    short_id.pay_tx = lower;
    // With 63 digits the id is one short, so the id already in the letter stays.
    parse_payment_note(short_id, "txid=" + std::string(63, 'f') + "; sats=-5", "Paid 12 sats. xyz");
    EXPECT_EQ(short_id.pay_tx, lower);
    EXPECT_EQ(short_id.pay_sats, 0);

    // A later well-formed line wins over an earlier broken one; " sats. " must follow within 24 bytes.
    Letter later;
    parse_payment_note(later, "", "Paid 5 apples and pears, then. Paid 7 sats. " + other + " Paid 9 sats. " + lower);
    EXPECT_EQ(later.pay_sats, 7);
    EXPECT_EQ(later.pay_tx, other);
    Letter far;
    parse_payment_note(far, "", "Paid 123456789012345678901234 sats. " + other);
    EXPECT_EQ(far.pay_sats, 0);

    // From offset 1 just 63 of the 64 digits remain.
    EXPECT_FALSE(hex_txid_at(lower, 1).has_value());
    EXPECT_EQ(hex_txid_at("x" + upper, 1), lower);
}

}  // namespace
