/*
 * These tests pin what a reader sees when a raw mail body is turned into display text: sniff_html
 * and wrap_html_document as building blocks, then extract_display_body as a whole. Letters are
 * built by hand as strings, with b64_lines and alternative producing the usual pair of a plain and
 * an HTML part. HTML results come back inside the fixed head unless they bring their own document
 * start, while plain text comes back decoded and trimmed. The last tests cover the input limit,
 * random byte mixes and letters passed with their own headers.
 */
#include "mail/display_body.h"

#include <gtest/gtest.h>

namespace {

// Must match the head that wrap_html_document writes byte for byte, since the expected strings
// below are built from it.
const std::string kHead = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";

// Each group of three bytes fills 24 bits of v and leaves as four characters of 6 bits. At the end
// of the text the missing bytes stay zero and their characters become "=", so one leftover byte
// gives two characters and "==".
std::string b64_lines(const std::string& text) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out, line;
    for (size_t i = 0; i < text.size(); i += 3) {
        // The cast keeps bytes such as 0xC3 from being sign-extended, which would set bits outside
        // their place in v.
        unsigned v = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size()) v |= static_cast<unsigned char>(text[i + 2]);
        line += abc[v >> 18 & 63];
        line += abc[v >> 12 & 63];
        line += i + 1 < text.size() ? abc[v >> 6 & 63] : '=';
        line += i + 2 < text.size() ? abc[v & 63] : '=';
        // 76 characters are 19 groups, or 57 input bytes, so the length meets the limit exactly
        // and no group is split over two lines.
        if (line.size() >= 76) {
            out += line + "\r\n";
            line.clear();
        }
    }
    return out + line;
}

// The text starts at the boundary line itself, with no outer header that names b1. The plain part
// is inserted as given, so callers must pass it already quoted-printable; the HTML is encoded
// here.
std::string alternative(const std::string& plain_qp, const std::string& html) {
    return "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           plain_qp + "\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           b64_lines(html) + "\r\n--b1--\r\n";
}

}  // namespace

TEST(SniffHtml, TagsInTheFirst400Bytes) {
    EXPECT_TRUE(sniff_html("<DIV>x</DIV>"));
    EXPECT_TRUE(sniff_html("hello <Table>"));
    // The 400 spaces put the tag at offset 400, the first byte that is no longer looked at.
    EXPECT_FALSE(sniff_html(std::string(400, ' ') + "<html>"));
    // A "<" followed by a space opens no tag, so comparisons in plain text do not turn a letter
    // into HTML.
    EXPECT_FALSE(sniff_html("a < b and c > d"));
}

TEST(WrapHtml, FixedHeadUnlessTheDocumentHasOne) {
    EXPECT_EQ(kHead.size(), 62u);
    // White space around the fragment is dropped before the head and the closing tags go on.
    EXPECT_EQ(wrap_html_document("  <p>x</p>\r\n"), kHead + "<p>x</p></body></html>");
    EXPECT_EQ(wrap_html_document("<!doctype html><p>x"), "<!doctype html><p>x");
    EXPECT_EQ(wrap_html_document("\n<HTML><body>y</body></HTML>"), "<HTML><body>y</body></HTML>");
}

TEST(DisplayBody, AlternativeGivesTheWholeDecodedHtml) {
    // The 314 bytes become 420 base64 characters on six lines, so a decoder that stopped at the
    // first line break would lose most of the text.
    std::string html = "<p>" + std::string(300, 'x') + " caf\xC3\xA9 </p>";
    EXPECT_EQ(extract_display_body(alternative("Hello =3D world", html)), kHead + html + "</body></html>");
    std::string doc = "<html><body>" + std::string(200, 'y') + "</body></html>";
    EXPECT_EQ(extract_display_body(alternative("Hello", doc)), doc) << "a whole document is not wrapped again";
}

TEST(DisplayBody, PaidLineOfThePlainPartFollowsTheHtml) {
    // The HTML lacks the "Paid" line, so the plain part from that line to its end is added after
    // the document, already decoded: "=3D" arrives as "=".
    std::string out = extract_display_body(alternative("Thanks.\r\nPaid 1200 sats =3D txid abc\r\nBye", "<p>Thanks.</p>"));
    EXPECT_EQ(out, kHead + "<p>Thanks.</p></body></html>\r\nPaid 1200 sats = txid abc\r\nBye");
    // Here the HTML already holds the same words, and adding them again would show the payment
    // twice.
    std::string already = extract_display_body(alternative("Paid 5 sats", "<p>Paid 5 sats</p>"));
    EXPECT_EQ(already, kHead + "<p>Paid 5 sats</p></body></html>");
}

TEST(DisplayBody, PlainOnlyAndNoStructure) {
    // The "=" at the line end is a soft break, so both lines join into one; the spaces at the
    // outer ends are trimmed.
    EXPECT_EQ(extract_display_body("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                                   "  caf=C3=A9 =\r\nau lait  \r\n"),
              "caf\xC3\xA9 au lait");
    EXPECT_EQ(extract_display_body("  <div>hi</div>\r\n"), kHead + "<div>hi</div></body></html>");
    EXPECT_EQ(extract_display_body("a=3Db plain text"), "a=3Db plain text") << "no QP decoding without structure";
    EXPECT_EQ(extract_display_body(""), "");
}

TEST(DisplayBody, ContentTypeInsideABodyIsSkipped) {
    // Once the blank line has ended the headers, neither the type line nor the <b> tag in the body
    // may turn this plain part into HTML.
    std::string text = "Content-Type: text/plain\r\n\r\nsee the line content-type: text/html\r\n<b>x</b> here\r\n";
    EXPECT_EQ(extract_display_body(text), "see the line content-type: text/html\r\n<b>x</b> here");
}

TEST(DisplayBody, NoTextPartShowsNoText) {
    // The letter has a structure but nothing to read, so the result is empty and not the raw
    // base64 of the attachment.
    std::string text = "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n";
    EXPECT_EQ(extract_display_body(text), "");
    EXPECT_EQ(extract_display_body("--m\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                   "JVBERi0=\r\n--m--\r\n"),
              "");
    // Without a blank line there is no header block, and the whole input counts as plain text.
    EXPECT_EQ(extract_display_body("Content-Type: text/plain; no blank line follows"),
              "Content-Type: text/plain; no blank line follows");
}

TEST(DisplayBody, PartsAsOtherMailersWriteThem) {
    // the transfer encoding comes before the type, or there is no type at all (plain text then)
    EXPECT_EQ(extract_display_body("Content-Transfer-Encoding: base64\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                                   "R3LDvMOfZQ==\r\n"),
              "Gr\xc3\xbc\xc3\x9f" "e");
    EXPECT_EQ(extract_display_body("MIME-Version: 1.0\r\nContent-Transfer-Encoding: base64\r\n\r\nR3LDvMOfZQ==\r\n"),
              "Gr\xc3\xbc\xc3\x9f" "e");
    // the charset is converted
    EXPECT_EQ(extract_display_body("Content-Type: text/plain; charset=\"ISO-8859-1\"\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n\r\nK=F6ln\r\n"),
              "K\xc3\xb6ln");
    // lines that merely begin with "--" do not end a part; only its boundary does
    const std::string text = "--b7\r\nContent-Type: text/plain\r\n\r\nHello\r\n-- \r\nBob\r\n"
                             "---------- Forwarded message ---------\r\nFrom: Carol\r\n\r\nOld words\r\n"
                             "--b7\r\nContent-Type: application/pdf\r\n\r\n%PDF\r\n--b7--\r\n";
    // The forwarded header lines and their blank line stay in the text as well; only the part
    // after the real "--b7" line is left out.
    EXPECT_EQ(extract_display_body(text),
              "Hello\r\n-- \r\nBob\r\n---------- Forwarded message ---------\r\nFrom: Carol\r\n\r\nOld words");
    // an empty first text part does not hide the next
    EXPECT_EQ(extract_display_body("--e\r\nContent-Type: text/plain\r\n\r\n\r\n--e\r\nContent-Type: text/plain\r\n\r\n"
                                   "second\r\n--e--\r\n"),
              "second");
}

TEST(DisplayBody, ReadsOnlyTheFirst800000Bytes) {
    // The header takes 28 bytes (24 characters and two line ends) and counts toward the limit,
    // which leaves 799972 letters of the body.
    std::string text = "Content-Type: text/plain\r\n\r\n" + std::string(900000, 'a');
    EXPECT_EQ(extract_display_body(text).size(), 800000u - 28u);
    EXPECT_EQ(extract_display_body(std::string(900000, 'b')).size(), 800000u);
}

TEST(DisplayBody, AnyBytesEndQuietly) {
    const std::string pieces[] = {"Content-Type: text/html\r\n", "content-type: text/plain\n",
                                  "Content-Transfer-Encoding: base64\r\n", "Content-Transfer-Encoding: quoted-printable\r\n",
                                  "\r\n\r\n", "\n\n", "\r\n--b\r\n", "=3D", "=\r\n", "QUJD", "<div>", "Paid 5 ", "\xE9\xFF",
                                  "\n--", "x"};
    // A fixed seed makes every run build the same inputs, so a reported round can be repeated. The
    // multiplication wraps at 32 bits, and the upper half is used because the low bits of such a
    // generator repeat quickly.
    uint32_t seed = 5;
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        // Lengths run from 0 to 24 pieces, so the empty input comes up too.
        for (int i = 0; i < round % 25; ++i) {
            seed = seed * 1103515245 + 12345;
            s += pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
        }
        std::string out = extract_display_body(s);
        // The 80 covers the wrapper: 62 bytes of head and 14 of closing tags make 76, and a line
        // break before an added "Paid" text makes 78.
        ASSERT_LE(out.size(), 2 * s.size() + 80) << round;  // charset conversion may double a byte
    }
}

TEST(DisplayBody, WholeLetterWithoutPreambleKeepsItsFirstPart) {
    const std::string letter =
        "From: a@example.test\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
        "--m\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "Hello caf=C3=A9\r\n"
        "--m\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--m--\r\n";
    // The letter's own multipart header must not be taken for the header of the first part, which
    // follows directly after the blank line.
    EXPECT_EQ(extract_display_body(letter), "Hello caf\xC3\xA9");
    // A text part whose own body begins with "--" runs to its end.
    const std::string sig = "Content-Type: text/plain\r\n\r\n-- \r\nBob\r\n--m--\r\n";
    // No part was opened with "--m" here, so the last line is ordinary text.
    EXPECT_EQ(extract_display_body(sig), "-- \r\nBob\r\n--m--");
}
