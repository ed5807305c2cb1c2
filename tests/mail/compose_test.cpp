/*
 * Checks the text of outgoing mail byte by byte, from single header values up to whole messages,
 * and the rules for sending automatic replies. The first tests cover the building blocks: random
 * text, dates, base64, MIME types and encoded names. Later ones pass them through compose_message
 * and search its result for header lines, part boundaries and body text. Two helpers cut off the
 * header and decode base64, so that results can be compared with their input. The fill functions
 * replace the random source to force its failure paths.
 */
#include "mail/compose.h"
#include "core/text_helpers.h"
#include "mail/header_decode.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <set>

namespace {

// Keeps the line end of the last header but not the empty line behind it, so the body starts at
// size() + 2. The message must contain that empty line: without it npos + 2 wraps to 1 and a
// single character comes back.
std::string header_block(const std::string& m) {
    return m.substr(0, m.find("\r\n\r\n") + 2);
}

// The line breaks go first, as the length must be a multiple of four. EVP_DecodeBlock counts three
// bytes for every four characters, padding included, so the "=" signs are subtracted:
// "R3LDvMOfZQ==" gives 9 - 2 = 7 bytes.
std::string decode_b64(std::string text) {
    std::string clean;
    for (char c : text)
        if (c != '\r' && c != '\n') clean += c;
    std::string out(clean.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    // This check must precede the resize, where a negative count would turn into a huge size.
    if (n < 0) return "<bad base64>";
    size_t pad = 0;
    while (pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// Stands for a generator that reports failure and leaves the buffer untouched.
bool fail_fill(unsigned char*, size_t) { return false; }
// Reports success but delivers zeros, so the return value alone cannot tell that the draw is
// useless.
bool zero_fill(unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = 0;
    return true;
}
// Gives a recognisable draw: eight bytes of 0xab become "ab" eight times.
bool ab_fill(unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = 0xab;
    return true;
}

}  // namespace

TEST(RandomHex, SixteenLowerHexAndNeverAllZero) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string h = random_hex16();
        ASSERT_EQ(h.size(), 16u);
        EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos) << h;
        seen.insert(h);
    }
    // Sixteen hex digits hold 64 bits, so a repeat within 50 draws would point to a broken source
    // and not to chance.
    EXPECT_EQ(seen.size(), 50u);

    // A good first draw needs no second generator, so null is accepted there.
    EXPECT_EQ(random_hex16_from(ab_fill, nullptr), "abababababababab");
    // a failed or all-zero draw falls back, and with no generator at all the text still varies
    EXPECT_EQ(random_hex16_from(fail_fill, ab_fill), "abababababababab");
    EXPECT_EQ(random_hex16_from(zero_fill, ab_fill), "abababababababab");
    // Both orders leave no usable draw, so these two texts come from the last fallback, which must
    // differ even between calls made right after each other.
    std::string a = random_hex16_from(fail_fill, zero_fill), b = random_hex16_from(zero_fill, fail_fill);
    EXPECT_NE(a, "0000000000000000");
    EXPECT_NE(b, "0000000000000000");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 16u);
}

TEST(Compose, MessageIdAndDate) {
    std::string id = new_message_id("alice@example.test");
    // The parts are "<", 16 hex digits, "@", the 12 characters of example.test and ">". Offset 17
    // is therefore the "@", which the checks below rely on.
    ASSERT_EQ(id.size(), 1 + 16 + 1 + 12 + 1);
    EXPECT_EQ(id.front(), '<');
    EXPECT_EQ(id.substr(17), "@example.test>");
    // An address without "@", or with nothing behind it, has no domain to use, so a fixed host
    // takes its place.
    EXPECT_EQ(new_message_id("alice").substr(17), "@pennart>");
    EXPECT_EQ(new_message_id("alice@").substr(17), "@pennart>");

    EXPECT_EQ(rfc2822_date(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    // The time is 551103 seconds into 2024: six days make 518400, and the other 32703 are 9 hours,
    // 5 minutes and 3 seconds. Day and time fields are padded with zeros, which keeps each date at
    // 31 characters.
    EXPECT_EQ(rfc2822_date(1704618303), "Sun, 07 Jan 2024 09:05:03 +0000");
    std::string now = rfc2822_now();
    EXPECT_EQ(now.size(), 31u);
    EXPECT_EQ(now.substr(now.size() - 5), "+0000");
}

TEST(Compose, Base64Lines) {
    // Empty input still gives one line end; the empty file in the multipart test depends on it.
    EXPECT_EQ(base64_lines(""), "\r\n");
    std::string one = base64_lines(std::string(48, 'x'));
    // 48 bytes fill exactly one line of 64 characters. With its line end that makes 66, and no
    // empty line follows.
    EXPECT_EQ(one.size(), 66u);
    EXPECT_EQ(one.substr(64), "\r\n");
    EXPECT_EQ(base64_lines("abc"), "YWJj\r\n");
    std::string bytes;
    // The cast keeps the low eight bits, and as 7 is odd, the 1000 steps pass through all 256 byte
    // values, zero included.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
    std::string many = base64_lines(bytes);
    size_t line_end = many.find("\r\n");
    EXPECT_EQ(line_end, 64u);
    EXPECT_EQ(many.substr(many.size() - 2), "\r\n");
    // Encoders that write C strings end with a zero byte, which must not stay in the mail text.
    EXPECT_EQ(many.find('\0'), std::string::npos);
    EXPECT_EQ(decode_b64(many), bytes);
}

// The last extension decides, in upper or lower case, so "x.pdf.exe" is not taken for a PDF. No
// extension, an empty one or an unknown one gives the general binary type.
TEST(Compose, MimeTypeTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.pdf", "application/pdf"}, {"REPORT.PDF", "application/pdf"}, {"a.b.c.png", "image/png"},
        {"x.JPG", "image/jpeg"}, {"x.jpeg", "image/jpeg"}, {"x.gif", "image/gif"}, {"x.webp", "image/webp"},
        {"x.txt", "text/plain"}, {"x.csv", "text/csv"}, {"x.zip", "application/zip"},
        {"x.doc", "application/msword"},
        {"x.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"x.xls", "application/vnd.ms-excel"},
        {"x.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"x.mp3", "audio/mpeg"}, {"x.mp4", "video/mp4"}, {"x.wav", "audio/wav"}, {"x.json", "application/json"},
        {"README", "application/octet-stream"}, {"x.pdf.exe", "application/octet-stream"}, {"x.", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(mime_type_for(name), type) << name;
}

TEST(Compose, ContentDisposition) {
    EXPECT_EQ(content_disposition("report.pdf"), "Content-Disposition: attachment; filename=\"report.pdf\"\r\n");
    EXPECT_EQ(content_disposition(""), "Content-Disposition: attachment; filename=\"attachment\"\r\n");
    // The plain filename gets one "_" for each byte outside ASCII, so two letters of two bytes
    // each become four. The exact name follows in filename*, which is added when the plain one had
    // to change. The literal is split before "e" because a hex escape would take that letter as
    // another digit.
    EXPECT_EQ(content_disposition("Gr\xc3\xbc\xc3\x9f" "e.txt"),
              "Content-Disposition: attachment; filename=\"Gr____e.txt\"; filename*=UTF-8''Gr%C3%BC%C3%9Fe.txt\r\n");
    // Quotes would end the quoted filename, so they are replaced too. A space may stay there but
    // becomes %20 in the extended form.
    EXPECT_EQ(content_disposition("a \"b\".txt"),
              "Content-Disposition: attachment; filename=\"a _b_.txt\"; filename*=UTF-8''a%20%22b%22.txt\r\n");
    // CR and LF each become "_" or a percent code, so the name cannot open a header line.
    EXPECT_EQ(content_disposition("x\r\nBcc: y"),
              "Content-Disposition: attachment; filename=\"x__Bcc: y\"; filename*=UTF-8''x%0D%0ABcc%3A%20y\r\n");
    // "~" is an attribute character of RFC 5987 and stays as it is
    EXPECT_EQ(content_disposition("~\xc3\xa9"),
              "Content-Disposition: attachment; filename=\"~__\"; filename*=UTF-8''~%C3%A9\r\n");
}

TEST(Compose, EncodedWordsForNonAsciiHeaders) {
    // Pure ASCII is trimmed but not encoded.
    EXPECT_EQ(encode_header_text("  plain subject "), "plain subject");
    std::string subject = "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln";
    std::string enc = encode_header_text(subject);
    EXPECT_EQ(enc, "=?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=");
    EXPECT_EQ(decode_encoded_words(enc), subject);

    // a long subject is cut into words of at most 75 characters, on character boundaries, folded
    std::string longer;
    // An encoded word spends 12 of its 75 characters on its frame. The remaining 63 hold 60 of
    // base64, which is 45 bytes or 15 euro signs, so 40 signs need at least three words.
    for (int i = 0; i < 40; ++i) longer += "\xe2\x82\xac";  // euro signs, three bytes each
    std::string words = encode_header_text(longer);
    size_t start = 0;
    int count = 0;
    while (start < words.size()) {
        size_t end = words.find("\r\n ", start);
        std::string word = words.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(word.size(), 75u);
        // Skips the ten characters of "=?UTF-8?B?" and drops the closing "?=".
        std::string text = decode_b64(word.substr(10, word.size() - 12));
        EXPECT_EQ(text.size() % 3, 0u) << "a word splits a character";
        ++count;
        // The next word starts behind the line end and the one space that marks a folded line.
        start = end == std::string::npos ? words.size() : end + 3;
    }
    EXPECT_GT(count, 1);
    // Decoding must also drop the folds between the words, or spaces would appear inside the text.
    EXPECT_EQ(decode_encoded_words(words), longer);

    // Semicolons separate like commas, and an old fold disappears.
    EXPECT_EQ(encode_address_list("a@b.test; c@d.test,\r\n e@f.test "), "a@b.test, c@d.test, e@f.test");
    // A comma inside quotes belongs to the name and does not split the address.
    EXPECT_EQ(encode_address_list("\"Smith, John\" <j@x.test>, k@y.test"), "\"Smith, John\" <j@x.test>, k@y.test");
    // Only the display name is encoded, without its quotes; the address stays readable. The comma
    // in the second name disappears into the base64 text.
    std::string names = encode_address_list("J\xc3\xb6rg M\xc3\xbcller <jm@x.test>, \"Zo\xc3\xab, A\" <z@y.test>");
    // the second address would take the "To: " line past 78 characters, so it starts a new one
    EXPECT_EQ(names, "=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@x.test>,\r\n =?UTF-8?B?Wm/DqywgQQ==?= <z@y.test>");
    EXPECT_EQ(encode_address_list(" ;, \r\n"), "");
}

TEST(Compose, HeaderLinesAreFoldedAndQuotedNamesKeepTheAddress) {
    std::string to;
    for (int i = 1; i <= 30; ++i) to += (i > 1 ? ", " : "") + std::string("Recipient ") + std::to_string(i) + " <person" + std::to_string(i) + "@example.test>";
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
    // The first subject has spaces to fold at. The second is one run of 1200 letters, which can be
    // brought under the line limit only as encoded words.
    const std::string subjects[] = {words, std::string(1200, 's'), "short"};
    for (const auto& subject : subjects) {
        // The long list serves as To and as Cc, so both headers have to fold.
        std::string m = compose_message("a@example.test", to, subject, "<id@example.test>", "", "body", to, nullptr);
        std::string head = m.substr(0, m.find("\r\n\r\n") + 2);
        // The loop relies on head ending in CR LF: without it find would return npos and pos would
        // wrap round to 1.
        size_t pos = 0, longest = 0, over78 = 0;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            longest = std::max(longest, e - pos);
            over78 += e - pos > 78;
            pos = e + 2;
        }
        // 998 characters is the hard limit for a mail line and 78 the recommended one.
        EXPECT_LE(longest, 998u);
        EXPECT_EQ(over78, 0u) << head;
        // folding changes nothing a reader sees
        EXPECT_EQ(decode_encoded_words(header_value(head, "Subject")), trim_text(subject));
        EXPECT_NE(header_value(head, "To").find("Recipient 30 <person30@example.test>"), std::string::npos);
    }
    // a "<" inside the quoted display name does not choose the envelope address
    EXPECT_EQ(envelope_address("\"Boss <boss@evil.test>\" <real@example.test>"), "real@example.test");
    // The escaped quote does not end the name, so the first "<" still lies inside it.
    EXPECT_EQ(envelope_address("\"a \\\" <x@evil.test>\" <real@example.test>"), "real@example.test");
    EXPECT_EQ(encode_address_list("\"J\xc3\xb6rg <x@evil.test>\" <jm@x.test>"),
              encode_header_text("J\xc3\xb6rg <x@evil.test>") + " <jm@x.test>");
}

TEST(Compose, SinglePartLayout) {
    // The arguments are sender, recipients, subject, identifier, ready-made header lines, body, Cc
    // and files. The extra lines bring their own CR LF, and null files select the single-part
    // form.
    std::string m = compose_message("alice@example.test", "bob@example.test", "Hi", "<id1@example.test>",
                                    "X-Pennart: txid=ab; sats=5; ord=\r\n", "", "", nullptr);
    std::string head = header_block(m);
    size_t from = m.find("From: alice@example.test\r\n"), to = m.find("To: bob@example.test\r\n"),
           subject = m.find("Subject: Hi\r\n"), date = m.find("Date: "), id = m.find("Message-ID: <id1@example.test>\r\n"),
           mime = m.find("MIME-Version: 1.0\r\n"), type = m.find("Content-Type: text/plain; charset=utf-8\r\n"),
           cte = m.find("Content-Transfer-Encoding: 7bit\r\n"), extra = m.find("X-Pennart: txid=ab; sats=5; ord=\r\n");
    // The sender line opens the message, and the comparisons below fix the order of the headers
    // after it.
    EXPECT_EQ(from, 0u);
    EXPECT_LT(from, to);
    EXPECT_LT(to, subject);
    EXPECT_LT(subject, date);
    EXPECT_LT(date, id);
    EXPECT_LT(id, mime);
    EXPECT_LT(mime, type);
    EXPECT_LT(type, cte);
    EXPECT_LT(cte, extra);
    EXPECT_EQ(head.find("Cc:"), std::string::npos);
    // empty body: the header's empty line and then one CR LF
    EXPECT_EQ(m.substr(m.size() - 6), "\r\n\r\n\r\n");
    EXPECT_EQ(m.find("Quillet"), std::string::npos);

    // a value holding CR LF cannot start a header line of its own
    std::string evil = compose_message("alice@example.test", "bob@example.test", "Hi\r\nBcc: eve@evil.test",
                                       "<id@x>", "", "text", "carol@example.test\r\nBcc: eve@evil.test", nullptr);
    EXPECT_EQ(evil.find("\r\nBcc:"), std::string::npos);
    // CR and LF each turn into a space, hence the two spaces before "Bcc".
    EXPECT_NE(evil.find("Subject: Hi  Bcc: eve@evil.test\r\n"), std::string::npos);
    // In an address list the line break separates recipients, so the rest stays on the Cc line as
    // one more entry.
    EXPECT_NE(evil.find("Cc: carol@example.test, Bcc: eve@evil.test\r\n"), std::string::npos);
    EXPECT_EQ(evil.substr(evil.size() - 6), "text\r\n");
}

TEST(Compose, BodyLineEndsAndLongLines) {
    std::string m = compose_message("a@x", "b@y", "s", "<i@x>", "", "one\ntwo\rthree\r\nfour", "", nullptr);
    std::string body = m.substr(m.find("\r\n\r\n") + 4);
    // A lone LF, a lone CR and the pair each become one CR LF, and the last line gains the end it
    // lacked.
    EXPECT_EQ(body, "one\r\ntwo\r\nthree\r\nfour\r\n");

    // The x run alone exceeds the 998 characters a mail line may have, so the body cannot travel
    // as plain lines.
    std::string long_line = "Gr\xc3\xbc\xc3\x9f" "e " + std::string(1200, 'x') + " =end";
    std::string q = compose_message("a@x", "b@y", "s", "<i@x>", "", long_line + "\r\nnext line \r\n", "", nullptr);
    EXPECT_NE(q.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
    std::string qbody = q.substr(q.find("\r\n\r\n") + 4);
    size_t pos = 0;
    while (pos < qbody.size()) {
        size_t end = qbody.find("\r\n", pos);
        // Quoted-printable allows 76 characters in a line, including the "=" of a soft break.
        EXPECT_LE(end - pos, 76u);
        pos = end + 2;
    }
    EXPECT_EQ(qbody.substr(0, 14), "Gr=C3=BC=C3=9F");
    // A literal "=" must be escaped, or a reader would take it for the start of a code.
    EXPECT_NE(qbody.find("=3Dend\r\n"), std::string::npos);
    // A space at a line end could be stripped on the way, so it is written as a code.
    EXPECT_NE(qbody.find("next line=20\r\n"), std::string::npos);
}

TEST(Compose, EightBitBodiesGoAsQuotedPrintableAndOwnAddressesStayRaw) {
    // without BODY=8BITMIME a server may mangle raw 8-bit text, so it travels quoted-printable
    std::string m = compose_message("j\xc3\xb6rg@b\xc3\xbc" "ro.test", "b@y", "s", "<i@x>", "", "Gr\xc3\xbc\xc3\x9f" "e\n",
                                    "", nullptr);
    EXPECT_NE(m.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
    EXPECT_EQ(m.find("8bit"), std::string::npos);
    EXPECT_EQ(m.substr(m.find("\r\n\r\n") + 4), "Gr=C3=BC=C3=9Fe\r\n");
    // the own address is an address, not one encoded word
    EXPECT_EQ(m.rfind("From: j\xc3\xb6rg@b\xc3\xbcro.test\r\n", 0), 0u);
    std::string named = compose_message("J\xc3\xb6rg <j\xc3\xb6rg@x.test>", "b@y", "s", "<i@x>", "", "hi", "", nullptr);
    EXPECT_EQ(named.rfind("From: " + encode_header_text("J\xc3\xb6rg") + " <j\xc3\xb6rg@x.test>\r\n", 0), 0u);
}

// In-Reply-To names the answered letter, and References repeats the older identifiers with that
// one added last, each on a folded line of its own. Text without angle brackets and identifiers
// containing a space are dropped, which also removes the injected "Bcc" text.
TEST(Compose, ReplyHeadersCarryTheThread) {
    struct Case {
        const char *id, *references, *in_reply, *expected;
    } cases[] = {
        {"<p@x>", "", "", "In-Reply-To: <p@x>\r\nReferences: <p@x>\r\n"},
        {"<p@x>", "<a@x> <b@x>", "<b@x>", "In-Reply-To: <p@x>\r\nReferences: <a@x>\r\n <b@x>\r\n <p@x>\r\n"},
        // no References: a single In-Reply-To id stands for the thread
        {"<p@x>", "", "<b@x>", "In-Reply-To: <p@x>\r\nReferences: <b@x>\r\n <p@x>\r\n"},
        {"<p@x>", "", "<b@x> <c@x>", "In-Reply-To: <p@x>\r\nReferences: <p@x>\r\n"},
        // no identifier, nothing to thread on; broken values are not copied
        {"", "<a@x>", "", ""},
        {"p@x", "", "", ""},
        {"<p@x>", "junk <a b> <c@x>\r\nBcc: e@evil.test", "", "In-Reply-To: <p@x>\r\nReferences: <c@x>\r\n <p@x>\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(reply_headers(c.id, c.references, c.in_reply), c.expected) << c.references;
    // a long thread keeps its first and newest identifiers within one line
    std::string refs;
    // The 100 identifiers come to 2890 characters before any folding, so the middle of the thread
    // has to go.
    for (int i = 0; i < 100; ++i) refs += "<m" + std::to_string(i) + "-0123456789@example.test> ";
    std::string h = reply_headers("<p@x>", refs, "");
    EXPECT_NE(h.find("References: <m0-0123456789@example.test>\r\n"), std::string::npos);
    EXPECT_NE(h.find(" <m99-0123456789@example.test>\r\n <p@x>\r\n"), std::string::npos);
    // The hyphen in the search keeps m10 to m19 from matching.
    EXPECT_EQ(h.find("<m1-0123456789"), std::string::npos);
    EXPECT_LT(h.size(), 1000u);
}

TEST(Compose, MultipartWithFiles) {
    // The picture's bytes contain zeros, so its length of 10 is given; a plain C string would end
    // at the first one. The third file checks empty content.
    std::vector<OutgoingFile> files = {
        {"report.pdf", "application/pdf", "%PDF-1.4 tiny"},
        {"M\xc3\xbcnze.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"empty.txt", "text/plain", ""},
    };
    std::string m = compose_message("alice@example.test", "J\xc3\xb6rg <j@x.test>", "Gr\xc3\xbc\xc3\x9f" "e",
                                    "<i@example.test>", "", "Hello\r\n", "c@y.test", &files);
    std::string head = header_block(m);
    size_t b = head.find("boundary=\"");
    ASSERT_NE(b, std::string::npos);
    // The ten skipped characters are boundary=" itself, and the value runs to the next quote.
    std::string boundary = head.substr(b + 10, head.find('"', b + 10) - b - 10);
    // Seven fixed characters and 32 varying ones.
    EXPECT_EQ(boundary.size(), 39u);
    EXPECT_EQ(boundary.substr(0, 7), "Quillet");
    EXPECT_NE(head.find("To: =?UTF-8?B?SsO2cmc=?= <j@x.test>\r\n"), std::string::npos);
    EXPECT_NE(head.find("Cc: c@y.test\r\n"), std::string::npos);
    EXPECT_NE(head.find("Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"), std::string::npos);
    // In a multipart message each part states its own encoding, so the top header carries none.
    EXPECT_EQ(head.find("Content-Transfer-Encoding"), std::string::npos);

    std::string expected_text = "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                "Content-Transfer-Encoding: 7bit\r\n\r\nHello\r\n";
    // Two characters behind the header is the end of the empty line, so the first boundary follows
    // with no text before it.
    EXPECT_EQ(m.substr(head.size() + 2, expected_text.size()), expected_text);
    std::string pdf_part = "--" + boundary + "\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=\"report.pdf\"\r\n\r\n" + base64_lines(files[0].bytes);
    EXPECT_NE(m.find(pdf_part), std::string::npos);
    EXPECT_NE(m.find("filename=\"M__nze.png\"; filename*=UTF-8''M%C3%BCnze.png\r\n\r\n" + base64_lines(files[1].bytes)),
              std::string::npos);
    // Three line ends follow one another: that of the last header, the empty line and the one
    // base64_lines gives for no data.
    EXPECT_NE(m.find("filename=\"empty.txt\"\r\n\r\n\r\n--" + boundary + "--\r\n"), std::string::npos);
    // Two hyphens on either side and the line end add six characters to the boundary.
    EXPECT_EQ(m.substr(m.size() - boundary.size() - 6), "--" + boundary + "--\r\n");

    // a body that holds the boundary gets a longer one
    std::string body_with_boundary = "see " + boundary;
    // The body quotes the boundary of the earlier message, while this message draws its own, so
    // the length stays 39.
    std::string again = compose_message("a@x", "b@y", "s", "<i@x>", "", body_with_boundary, "", &files);
    std::string h2 = header_block(again);
    size_t b2 = h2.find("boundary=\"");
    EXPECT_EQ(h2.find('"', b2 + 10) - b2 - 10, 39u) << "a fresh boundary does not collide";
}

// Automatic replies need one well-formed sender address that is neither the user's own nor a
// mailer or no-reply name. Mail that marks itself as automatic, bulk, junk or sent by a list gets
// none, since two machines could otherwise answer each other without end. "No" in the submitted
// field marks ordinary mail, and letter case does not matter.
TEST(AutoReplyGate, SendersAndHeaders) {
    struct Case {
        const char* from;
        const char* submitted;
        const char* unsub;
        const char* precedence;
        bool expected;
    };
    const Case cases[] = {
        {"Bob <Bob@Example.test>", "", "", "", true},
        {"bob@example.test", "No", "", "", true},
        {"Bob Smith", "", "", "", false},                        // display name only
        {"a@b@example.test", "", "", "", false},                 // two at signs
        {"<@example.test>", "", "", "", false},
        {"Me <ALICE@example.test>", "", "", "", false},          // the user in another case
        {"MAILER-DAEMON@example.test", "", "", "", false},
        {"no-reply@shop.test", "", "", "", false},
        {"noreply@shop.test", "", "", "", false},
        {"bob@example.test", "auto-replied", "", "", false},
        {"bob@example.test", "", "<mailto:u@list.test>", "", false},
        {"bob@example.test", "", "", "Bulk", false},
        {"bob@example.test", "", "", "junk", false},
        {"bob@example.test", "", "", "first-class", true},
        {"b\"ob@example.test", "", "", "", false},
        {"bo b@example.test", "", "", "", false},
        {"b\xc3\xb6" "b@example.test", "", "", "", true},
        {"a@", "", "", "", false},
    };
    for (const Case& c : cases) {
        Letter l;
        l.from = c.from;
        l.auto_submitted = c.submitted;
        l.list_unsub = c.unsub;
        l.precedence = c.precedence;
        EXPECT_EQ(may_auto_reply(l, "Alice@Example.test"), c.expected) << c.from << " " << c.submitted;
    }
    Letter long_sender;
    // 250 letters and the seven characters of "@b.test" make 257, too long for an address to be
    // answered.
    long_sender.from = std::string(250, 'a') + "@b.test";
    EXPECT_FALSE(may_auto_reply(long_sender, "alice@example.test"));

    // Only a parsed dmarc=pass for the From domain opens the reply; the text anywhere else does not.
    struct AuthCase {
        const char* auth;
        bool expected;
    };
    // The verdict must be a result of its own: one in round brackets, in quotes or inside the
    // value of another property does not count. The domain in header.from must also match that of
    // the sender, though case may differ. An empty field closes the gate.
    const AuthCase auth_cases[] = {
        {"", false},
        {"mx.example.test; spf=pass; DMARC=pass (p=none) header.from=Example.test", true},
        {"mx.example.test; dmarc=fail header.from=example.test", false},
        {"mx.example.test; dmarc=fail (was dmarc=pass) header.from=example.test", false},
        {"mx.example.test; arc=pass (\"dmarc=pass\") header.from=example.test", false},
        {"mx.example.test; dmarc=pass header.from=other.test", false},
        {"mx.example.test; spf=pass smtp.mailfrom=dmarc=pass@example.test", false},
    };
    for (const AuthCase& c : auth_cases) {
        Letter ok;
        // The sender is the same in each round, so the result depends on the auth text alone.
        ok.from = "bob@example.test";
        ok.auth = c.auth;
        EXPECT_EQ(may_auto_reply_dmarc(ok, "alice@example.test"), c.expected) << c.auth;
    }
}
