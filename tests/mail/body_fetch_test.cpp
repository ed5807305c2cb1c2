/*
 * Checks how a letter's text is fetched over IMAP and turned into UTF-8: which section to ask for,
 * how the reply is split, how a part is decoded, and what happens when the usual way gives no
 * text. The first tests work on plain strings; the others need the test peers and use the crafted
 * mailbox, a mailbox of their own or scripted servers. fetch_letter_body() returns "" on success
 * and a message otherwise. Tests that query the crafted mailbox over their own ImapSession must
 * open it and EXAMINE INBOX before they fetch.
 */
#include "mail/body_fetch.h"
#include "own_mailbox.h"

#include "mail/attachment_fetch.h"

#include "crafted_peers.h"
#include "mail/mail_test_hooks.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(BodyFetchParts, FetchItems) {
    // A part of exactly 1500000 bytes is asked for whole; one byte more and only the first 1500000
    // are requested.
    TextPart small{"1.2", "base64", "utf-8", 1500000, true};
    EXPECT_EQ(body_fetch_item(small), "BODY.PEEK[1.2]");
    TextPart big{"1", "", "", 1500001, true};
    EXPECT_EQ(body_fetch_item(big), "BODY.PEEK[1]<0.1500000>");

    // One reply carries both forms a server may use: a literal of 11 bytes and a quoted string
    // with escaped quotes. The <0> after the first section is the offset of a partial fetch and
    // must not end up in the section's name.
    std::string reply =
        "* 4 FETCH (UID 9 BODY[1.2]<0> {11}\r\n<p>html</p> BODY[1.1] \"plain \\\"q\\\"\")\r\npn3 OK done\r\n";
    auto items = parse_body_items(reply);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].section, "1.2");
    EXPECT_EQ(items[0].content, "<p>html</p>");
    EXPECT_EQ(items[1].section, "1.1");
    EXPECT_EQ(items[1].content, "plain \"q\"");
    // a literal that announces more than arrived ends the scan
    EXPECT_TRUE(parse_body_items("* 1 FETCH (BODY[1] {50}\r\nshort)").empty());

    EXPECT_EQ(fetch_item_body("* 1 FETCH (UID 3 BODY[TEXT] {4}\r\nabcd)\r\n"), "abcd");
    // The item name is matched in any letter case, and NIL means no content, not the word itself.
    EXPECT_EQ(fetch_item_body("* 1 FETCH (UID 3 body[] NIL)"), "");
    EXPECT_EQ(fetch_item_body("* 1 FETCH (UID 3)"), "");
    // The text ends right after the name, with no bracket and no value, and must give an empty
    // result.
    EXPECT_EQ(fetch_item_body("body"), "");
}

TEST(BodyFetchParts, DecodeAndCharsets) {
    TextPart qp{"1", "quoted-printable", "ISO-8859-1", 10, false};
    // FC and DF are single bytes in ISO-8859-1 and become two bytes each in UTF-8.
    EXPECT_EQ(decode_text_part("Gr=FC=DFe", qp), "Gr\xc3\xbc\xc3\x9f" "e");
    TextPart b64{"2", "base64", "utf-8", 10, true};
    // The line break inside the Base64 is skipped: "PGI+" gives "<b>" and the rest gives the text
    // after it.
    EXPECT_EQ(decode_text_part("PGI+\r\nR3LDvA==\r\n", b64), "<b>Gr\xc3\xbc");
    // No charset is declared, so the one in the meta tag decides. In windows-1252 the byte 80 is
    // the euro sign, while ISO-8859-1 has a control character there.
    TextPart meta{"1", "7bit", "", 10, true};
    EXPECT_EQ(decode_text_part("<meta charset=\"windows-1252\">Caf\xe9 \x80", meta),
              "<meta charset=\"windows-1252\">Caf\xc3\xa9 \xe2\x82\xac");

    // The charset is found behind a space and inner quotes and comes back in lower case.
    EXPECT_EQ(sniff_html_charset("<meta http-equiv=x content='text/html; charset= \"KOI8-R\"'>"), "koi8-r");
    EXPECT_EQ(sniff_html_charset("<html>"), "");
    EXPECT_EQ(sniff_html_charset("<html><body>no charset</body></html>"), "");
}

TEST(BodyFetchParts, CompleteTexts) {
    // Plain text counts as complete once it is long enough. HTML needs a closing body or html tag,
    // in any letter case, so a page cut off in the middle is not taken for whole.
    EXPECT_FALSE(text_looks_complete("short"));
    EXPECT_TRUE(text_looks_complete("plain words enough"));
    EXPECT_FALSE(text_looks_complete("<html><body><p>cut off"));
    EXPECT_TRUE(text_looks_complete("<!DOCTYPE html><p>x</p></BODY>"));
    EXPECT_TRUE(text_looks_complete("<HTML><p>x</p></HTML>"));
}

namespace {

// EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
// returns one. A failure names the letter, as many tests share this helper.
std::string fetched(const std::string& uid) {
    std::string body;
    std::string err = fetch_letter_body(crafted_mailbox(), "", uid, body);
    EXPECT_EQ(err, "") << "letter " << uid;
    return body;
}

}  // namespace

TEST(BodyFetch, PlainHtmlAndCharsets) {
    QM_REQUIRE_PEERS();
    EXPECT_EQ(fetched("1"), "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln, caf\xc3\xa9 au lait.");

    std::string alt = fetched("2");
    EXPECT_NE(alt.find("<p>Gr\xc3\xbc\xc3\x9f" "e <b>bold</b></p>"), std::string::npos);
    EXPECT_EQ(alt.substr(0, 6), "<html>");
    // The last line of the plain part is found at the end of the HTML body; with its line break it
    // is 25 bytes long.
    EXPECT_EQ(alt.substr(alt.size() - 25), "\r\nPaid 500 sats. abcd1234") << alt;
    // the plain part of a text-and-HTML letter comes along for a reply's quote; a plain letter has none
    std::string text_part = "stale";
    EXPECT_EQ(fetch_letter_body(crafted_mailbox(), "", "2", alt, nullptr, 0, &text_part), "");
    EXPECT_EQ(text_part, "Hello\r\nPaid 500 sats. abcd1234");
    EXPECT_EQ(fetch_letter_body(crafted_mailbox(), "", "1", alt, nullptr, 0, &text_part), "");
    // The plain part of letter 2 was still in text_part, so it has to be cleared for a letter that
    // has none.
    EXPECT_EQ(text_part, "");

    std::string meta = fetched("7");
    EXPECT_NE(meta.find("Caf\xc3\xa9 \xe2\x82\xac 5"), std::string::npos) << meta;
    EXPECT_EQ(fetched("4"), "Fifteen files.");
    // The reference to the inline picture stays in the page as it was sent.
    EXPECT_NE(fetched("5").find("<img src=\"cid:p1\">Look"), std::string::npos);
    EXPECT_EQ(fetched("6"), "See below.");
}

TEST(BodyFetch, AnEmptyFirstPartHidesNothingAndTheFallbackPrefersTheBody) {
    QM_REQUIRE_PEERS();
    EXPECT_EQ(fetched("11"), "The words are here, sch\xc3\xb6n.");
    EXPECT_EQ(fetched("10"), "See the files.");
    ImapSession session;
    ASSERT_EQ(imap_open(crafted_mailbox(), session), "");
    std::string reply, body;
    // Sections can be fetched only after a folder is open, and EXAMINE opens it read-only, so the
    // test changes no flags for others.
    ASSERT_EQ(imap_command(session, "EXAMINE INBOX", reply), "");
    // a body too short to count as complete is not outdone by the whole message with its headers
    ASSERT_EQ(fetch_text_by_sections(session, "12", body), "");
    EXPECT_EQ(body, "Hi.");
    // the fallback of a multipart letter finds its parts by their boundary and converts the charset
    ASSERT_EQ(fetch_text_by_sections(session, "11", body), "");
    EXPECT_EQ(body, "The words are here, sch\xc3\xb6n.");
}

TEST(BodyFetch, ALongTextPartIsKeptToItsFirstBytesWithoutSplittingACharacter) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({});
    // After one single byte, each two-byte character starts at an odd offset, so a cut at an even
    // length lands in the middle of one. The text is at least twice the limit, so it has to be
    // cut.
    std::string plain = "a";
    while (plain.size() < 2 * kMaxKeptTextPart) plain += "\xc3\xa9";
    box.append("INBOX", "From: b@example.test\r\nSubject: long\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                        "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + plain +
                        "\r\n--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Long.</p></body></html>\r\n--b--\r\n");
    std::string body, text_part;
    // The server assigns the UID, so it is asked for and not assumed.
    ASSERT_EQ(fetch_letter_body(box.settings, "", std::to_string(box.uids("INBOX").front()), body, nullptr, 0, &text_part), "");
    EXPECT_NE(body.find("<p>Long.</p>"), std::string::npos);
    // byte kMaxKeptTextPart falls inside a two-byte character, which goes whole
    EXPECT_EQ(text_part, plain.substr(0, kMaxKeptTextPart - 1));
}

TEST(BodyFetch, LargePartComesPartially) {
    QM_REQUIRE_PEERS();
    std::string big = fetched("3");
    EXPECT_EQ(big.substr(0, 12), "<html><body>");
    EXPECT_LE(big.size(), 1500000u);
    // The lower bound shows that close to the full 1500000 bytes are kept, not just the start of
    // the page.
    EXPECT_GT(big.size(), 1400000u);
}

TEST(BodyFetch, FallbackAndBrokenLetters) {
    QM_REQUIRE_PEERS();
    // only an attachment: no text, never the file's Base64
    std::string only = "stale";
    EXPECT_EQ(fetch_letter_body(crafted_mailbox(), "", "8", only), "The letter had no text.");
    EXPECT_EQ(only, "");
    // a structure that never closes still shows what can be decoded
    std::string broken = fetched("9");
    EXPECT_NE(broken.find("cut off"), std::string::npos) << broken;

    std::string body = "stale";
    // No letter has this UID. The answer is the same as for a letter without text, and the old
    // body is cleared.
    EXPECT_EQ(fetch_letter_body(crafted_mailbox(), "", "999999", body), "The letter had no text.");
    EXPECT_EQ(body, "");
}

TEST(BodyFetch, NeverMarksSeenAndChecksTheUidFirst) {
    QM_REQUIRE_PEERS();
    // This fetch must come before the flags are read; a plain BODY fetch, unlike BODY.PEEK, would
    // set \Seen.
    fetched("1");
    ImapSession s;
    ASSERT_EQ(imap_open(crafted_mailbox(), s), "");
    std::string reply;
    ASSERT_EQ(imap_command(s, "EXAMINE INBOX", reply), "");
    ASSERT_EQ(imap_command(s, "UID FETCH 1:* (FLAGS)", reply), "");
    EXPECT_EQ(reply.find("\\Seen"), std::string::npos) << reply;
    close_imap_session(s);

    MailSettings nowhere = ::nowhere();
    std::string body;
    // The UID is checked before any connection is tried; otherwise these settings would give
    // another error, as the next call with a valid UID shows.
    for (const char* uid : {"", "12a", "1 (BODY[])", "-1"}) EXPECT_EQ(fetch_letter_body(nowhere, "", uid, body), "That letter has no id.");
    EXPECT_FALSE(fetch_letter_body(nowhere, "", "1", body).empty());
    // a folder that does not exist: the server's tagged line
    EXPECT_NE(fetch_letter_body(crafted_mailbox(), "Nope", "1", body).find(" NO "), std::string::npos);
}

TEST(BodyFetch, AStalledServerCostsOneTimeOut) {
    QM_REQUIRE_PEERS();
    // The limit is a global, lowered so the test waits 1.5 seconds. It is set back below, before
    // the other scripted servers are used.
    imap_stall_limit_ms = 1500;
    MailSettings stalled = scripted_imap("silent");  // answers SELECT, never a FETCH
    std::string body;
    ImapOutcome outcome = ImapOutcome::ok;
    EXPECT_EQ(fetch_letter_body(stalled, "", "7", body, &outcome), "The mailbox took too long.");
    EXPECT_EQ(outcome, ImapOutcome::timed_out);  // what a worker decides on
    EXPECT_EQ(body, "");
    // A single FETCH in the log shows that a time-out ends the attempt: a fallback on the same
    // silent connection would wait for the limit again.
    EXPECT_EQ(count_starting(scripted_log(stalled), "UID FETCH"), 1);
    imap_stall_limit_ms = 40000;
    EXPECT_EQ(fetch_letter_body(scripted_imap("cut"), "", "7", body, &outcome), "The mailbox closed the connection.");
    EXPECT_EQ(outcome, ImapOutcome::closed);
    // rfind with position 0 checks only the start of the reply. The outcome was closed from the
    // call before, so it has to be written anew.
    EXPECT_EQ(fetch_letter_body(scripted_imap("nook"), "", "7", body, &outcome).rfind("pn1 NO", 0), 0u);
    EXPECT_EQ(outcome, ImapOutcome::ok) << "a refusal leaves the connection as it was";

    // a refused BODYSTRUCTURE is the server's answer, not a letter without text
    MailSettings refusing = scripted_imap("nook");
    ImapSession session;
    ASSERT_EQ(imap_open(refusing, session), "");
    // The server's line comes back whole, with its line break, so the caller can tell a refusal
    // from an empty letter.
    EXPECT_EQ(fetch_letter_body_in_session(session, "", "7", body), "pn1 NO [CANNOT] this is not OK\r\n");
    EXPECT_EQ(fetch_text_by_sections(session, "7 (BODY[])", body), "That letter has no id.");
}

// Letters of tests/data/mail/parts in dora's folder Parts: every part is shown or listed.
TEST(BodyFetch, EveryPartIsShownOrListed) {
    QM_REQUIRE_PEERS();
    struct Case {
        const char* uid;
        const char* shown;  // a text the shown body holds; "" when the letter has no text to show
        std::vector<std::string> listed;
    };
    // The names are compared as a list, so their order in each row counts as well.
    const Case cases[] = {
        {"1", "The words of a named part.", {"note.txt"}},
        {"2", "<p>The inline page.</p>", {"letter.html", "second.txt"}},
        {"3", "See the picture.", {"attachment.png"}},
        {"4", "", {"partial.eml"}},
        {"5", "Your letter could not be delivered.", {"delivery-status.txt", "rfc822-headers.txt"}},
        {"6", "Your letter was read.", {"disposition-notification.txt"}},
        {"7", "The report is on the server.", {"external-body.txt"}},
        {"8", "Listen to this.", {"attachment.mpeg"}},
        {"9", "Plain words.", {"enriched.txt"}},
        // inline texts that are not the shown one nor another form of it
        {"10", "The first text.", {"pic.png", "plain.txt"}},
        {"11", "<p>The page.</p>", {"plain.txt", "html.txt", "plain.txt"}},
    };
    for (const Case& c : cases) {
        std::string body;
        std::string err = fetch_letter_body(crafted_mailbox(), "Parts", c.uid, body);
        // An empty text in the table means that the fetch must report a letter without text.
        if (*c.shown) {
            EXPECT_EQ(err, "") << "letter " << c.uid;
            EXPECT_NE(body.find(c.shown), std::string::npos) << "letter " << c.uid << ": " << body;
        } else {
            EXPECT_EQ(err, "The letter had no text.") << "letter " << c.uid;
        }
        std::vector<Attachment> list;
        // The files are listed even when there was no text, since such a letter's only part must
        // then appear here.
        ASSERT_EQ(imap_list_attachments(crafted_mailbox(), "Parts", c.uid, list), "") << "letter " << c.uid;
        std::vector<std::string> names;
        for (const Attachment& a : list) names.push_back(a.name);
        // Names may repeat: letter 11 lists "plain.txt" twice, for two parts that both have to
        // stay reachable.
        EXPECT_EQ(names, c.listed) << "letter " << c.uid;
    }
}
