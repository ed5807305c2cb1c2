/*
 * Checks the text a reply starts from and the draft it is kept as. The reply tests compare whole
 * strings, line ends included: address, subject and quoted body. The draft tests follow a chain:
 * make_draft turns window input and a DraftBinding into an optional Draft, store_draft puts a
 * Draft into the list by its id and returns a binding, and find_draft looks it up again. The Skrit
 * flag shortens subjects and quotes and leaves files out of a draft.
 */
#include "dialogs/reply_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyText, TakesTheAddressToAnswer) {
    EXPECT_EQ(reply_address("Ann Lee <Ann@Example.COM>"), "ann@example.com");
    // Of several recipients the first is answered. Text that holds no address, as in the last
    // case, comes back as it stands.
    EXPECT_EQ(reply_address("  bob@example.com, carl@example.com"), "bob@example.com");
    EXPECT_EQ(reply_address("\tdee@example.com \t"), "dee@example.com");
    EXPECT_EQ(reply_address("undisclosed-recipients:;"), "undisclosed-recipients:;");
}

TEST(ReplyText, PutsReBeforeTheSubjectOnce) {
    EXPECT_EQ(reply_subject("Lunch", false), "Re: Lunch");
    // An existing prefix is found in any letter case and without a space after it, and keeps its
    // own spelling; only the outer blanks go.
    EXPECT_EQ(reply_subject("  RE: Lunch \t", false), "RE: Lunch");
    EXPECT_EQ(reply_subject("re:x", false), "re:x");
    EXPECT_EQ(reply_subject("   ", false), "Re:");
    EXPECT_EQ(reply_subject("", false), "Re:");
    // The encoded word is decoded before the prefix is added, so the draft shows readable UTF-8.
    EXPECT_EQ(reply_subject("=?UTF-8?B?Q2Fmw6k=?=", false), "Re: Caf\xc3\xa9");
}

TEST(ReplyText, CutsSkritSubjectsOnCharacterBoundaries) {
    // "Re: " is 4 units; 115 more ASCII units leave one unit, too few for a surrogate pair.
    std::string subject = std::string(115, 'a') + "\xf0\x9f\x98\x80" + "tail";
    std::string cut = reply_subject(subject, true);
    // 4 + 115 = 119 units fit into 120, and the emoji would make 121, so it is dropped whole
    // together with the tail behind it.
    EXPECT_EQ(cut, "Re: " + std::string(115, 'a'));
    EXPECT_EQ(reply_subject(subject, false), "Re: " + subject);
    // The accented letter is 1 unit and the emoji 2, so a limit of 3 holds both. With a limit of 2
    // the cut falls back to the end of the letter.
    EXPECT_EQ(cut_utf16_units("\xc3\xa9\xf0\x9f\x98\x80z", 3), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(cut_utf16_units("\xc3\xa9\xf0\x9f\x98\x80z", 2), "\xc3\xa9");
}

Letter plain_letter(std::string body) {
    Letter l;
    l.from = "Ann Lee <ann@example.com>";
    l.to = "Bob <bob@example.com>";
    l.body = std::move(body);
    return l;
}

TEST(ReplyText, QuotesPlainBodiesAndTheTextOfHtml) {
    Letter l = plain_letter("Hi\r\nthere");
    EXPECT_EQ(quote_body(l, false), "\r\n\r\nAnn Lee wrote:\r\n> Hi\r\n> there\r\n");
    // For a letter the user sent, the name in the quote's heading comes from the recipient instead
    // of the sender.
    l.outgoing = true;
    EXPECT_EQ(quote_body(l, false), "\r\n\r\nBob wrote:\r\n> Hi\r\n> there\r\n");
    // With nothing to quote the result is empty, without even the heading line. An HTML letter
    // that holds just an image ends the same way.
    EXPECT_EQ(quote_body(plain_letter(""), false), "");
    // an HTML letter is quoted by its text: lines where the page breaks them, references decoded
    EXPECT_EQ(quote_body(plain_letter("<html><head><style>p{}</style></head><body><p>Hi <b>you</b></p>"
                                      "<p>Tom &amp; Jerry</p></body></html>"),
                         false),
              "\r\n\r\nAnn Lee wrote:\r\n> Hi you\r\n> Tom & Jerry\r\n");
    EXPECT_EQ(quote_body(plain_letter("<html><body><img src=\"x\"></body></html>"), false), "");
}

TEST(ReplyText, ATextAndHtmlLetterIsQuotedByItsTextPart) {
    Letter l = plain_letter("<html><body><p>Hi <b>you</b></p><table><tr><td>1</td><td>2</td></tr></table></body></html>");
    l.text_part = "Hi *you*\r\n\r\n| 1 | 2 |\r\n";
    // The blank line inside the text part keeps its marker, "> " with the trailing space.
    EXPECT_EQ(quote_body(l, false), "\r\n\r\nAnn Lee wrote:\r\n> Hi *you*\r\n> \r\n> | 1 | 2 |\r\n");
    // a text part beside a plain body is not the body's: the body is what the user read
    Letter plain = plain_letter("Shown text");
    plain.text_part = "other";
    EXPECT_EQ(quote_body(plain, false), "\r\n\r\nAnn Lee wrote:\r\n> Shown text\r\n");
    // a blank text part quotes the HTML's text
    l.text_part = " \r\n";
    // rfind with position 0 tests for a prefix, so the lines made from the table are left open
    // here.
    EXPECT_EQ(quote_body(l, false).rfind("\r\n\r\nAnn Lee wrote:\r\n> Hi you\r\n", 0), 0u) << quote_body(l, false);
}

TEST(ReplyText, StopsLongQuotesAfterTheLineThatPassesTheLimit) {
    std::string body;
    for (int i = 0; i < 200; ++i) body += std::string(48, 'x') + "\n";
    for (bool skrit : {false, true}) {
        std::string quote = quote_body(plain_letter(body), skrit);
        size_t limit = skrit ? 1800 : 4000;
        ASSERT_GE(quote.size(), 7u);
        EXPECT_EQ(quote.substr(quote.size() - 7), "> ...\r\n");
        std::string before = quote.substr(0, quote.size() - 7);
        EXPECT_GT(before.size(), limit);
        // A quoted line is 2 + 48 + 2 = 52 bytes and the heading 20. For Skrit 35 lines give 1840,
        // past 1800, while 34 give 1788; for mail it is 77 lines, 4024 against 3972.
        EXPECT_LE(before.size() - 52, limit);  // one line less would still be within the limit
    }
}

TEST(ReplyText, BuildsDraftsFromTheWindow) {
    DraftInput in;
    in.to = "ann@example.com";
    in.subject = "Hi";
    in.body = "text";
    in.sats_field = "500";
    in.files = {"C:\\a.txt"};
    DraftBinding none;
    auto d = make_draft(in, none, "0123456789abcdef", "Sun, 27 Dec 2026 10:00:00 +0000");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->id, "0123456789abcdef");
    EXPECT_EQ(d->sats, "500");
    EXPECT_EQ(d->files, std::vector<std::string>{"C:\\a.txt"});
    EXPECT_EQ(d->saved, "Sun, 27 Dec 2026 10:00:00 +0000");

    DraftBinding bound{"feedfacefeedface", "700", "origin_0", "", "", ""};
    // An absent sats field differs from an empty one: the Skrit window has no such field, so the
    // amount must come from the binding.
    in.sats_field.reset();
    in.skrit_layout = true;
    d = make_draft(in, bound, "0123456789abcdef", "t");
    ASSERT_TRUE(d);
    // A bound window keeps its draft's id, and the fresh id passed in goes unused. That is what
    // lets a second save update the same draft.
    EXPECT_EQ(d->id, "feedfacefeedface");
    EXPECT_EQ(d->sats, "700");          // no sats field: the bound value
    EXPECT_EQ(d->origin, "origin_0");   // "(none)" chosen keeps the earlier ordinal
    EXPECT_TRUE(d->files.empty());      // the Skrit layout carries no files

    DraftInput only_extras;
    only_extras.sats_field = "900";
    only_extras.cal_sub = "Meeting";
    only_extras.chosen_origin = "origin_1";
    // An amount, a calendar subject and a chosen origin do not make a draft by themselves, so the
    // optional is empty.
    EXPECT_FALSE(make_draft(only_extras, none, "0123456789abcdef", "t"));
}

TEST(ReplyText, SavingTwiceUpdatesOneDraft) {
    std::vector<Draft> drafts(1);
    drafts[0].id = "aaaaaaaaaaaaaaaa";
    drafts[0].files = {"C:\\keep.pdf"};
    drafts[0].ticked = true;

    Draft first;
    first.id = "bbbbbbbbbbbbbbbb";
    first.to = "x@example.com";
    DraftBinding b = store_draft(drafts, first, false);
    EXPECT_EQ(b.id, "bbbbbbbbbbbbbbbb");
    ASSERT_EQ(drafts.size(), 2u);

    Draft again = first;
    again.subject = "second";
    // The id is already in the list, so the entry is replaced in place and the count stays at 2.
    store_draft(drafts, again, false);
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[1].subject, "second");

    Draft skrit;
    skrit.id = "aaaaaaaaaaaaaaaa";
    skrit.body = "letter";
    // A Skrit draft carries no files, so saving one over a stored draft must keep the files and
    // the tick already there.
    store_draft(drafts, skrit, true);
    EXPECT_EQ(drafts[0].body, "letter");
    EXPECT_EQ(drafts[0].files, std::vector<std::string>{"C:\\keep.pdf"});
    EXPECT_TRUE(drafts[0].ticked);

    // The result points into the vector, so it holds only until the list grows or is reordered.
    // Ids are compared with their letter case.
    EXPECT_EQ(find_draft(drafts, "bbbbbbbbbbbbbbbb"), &drafts[1]);
    EXPECT_EQ(find_draft(drafts, "BBBBBBBBBBBBBBBB"), nullptr);
}

}  // namespace
