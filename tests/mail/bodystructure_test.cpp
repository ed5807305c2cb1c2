/*
 * Checks how IMAP BODYSTRUCTURE replies are read: which text parts and attachments come out, with
 * their section, name, charset, encoding and size. Whole replies go through walk, which starts
 * both walkers at the same bracket, lets each fill its own vector and compares where they stop.
 * The low-level readers for strings, tokens, closing brackets and parameters get fixed strings
 * with exact end positions. Expected values for server replies come from a JSON file, the others
 * stand beside their input. The last two tests feed broken, very deep, very wide and cut-off
 * replies.
 */
#include "mail/bodystructure.h"
#include "core/charset.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

namespace {

// Where the walkers are entered: the first "(" behind the word BODYSTRUCTURE.
size_t structure_start(const std::string& reply) {
    // A missing word gives reply.size(), so the walkers still run, at the very end of the text. A
    // word with no bracket behind it gives npos, on which walk returns without calling them.
    size_t at = reply.find("BODYSTRUCTURE");
    return at == std::string::npos ? reply.size() : reply.find('(', at);
}

void walk(const std::string& reply, std::vector<TextPart>& text, std::vector<Attachment>& files) {
    size_t p = structure_start(reply);
    if (p == std::string::npos) return;
    // Each walker moves the position it is given, so the second needs its own copy of the start.
    // With the empty section prefix the children of the top body are numbered "1", "2" and so on.
    size_t q = p;
    collect_text_parts(reply, p, "", text);
    collect_attachments(reply, q, "", files);
    EXPECT_EQ(p, q) << "both walkers end behind the same body";
    EXPECT_LE(p, reply.size());
}

}  // namespace

// Replies shaped as RFC 3501 shows them and as Gmail and Dovecot send them.
TEST(Bodystructure, ServerRepliesGiveTextPartsAndAttachments) {
    auto data = read_test_json("mail/bodystructure_cases.json");
    // With null instead of an object, data["cases"] would be an empty value and the test would
    // pass without checking one reply.
    ASSERT_TRUE(data.is_object());
    for (const auto& c : data["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        std::vector<TextPart> text;
        std::vector<Attachment> files;
        walk(c["reply"], text, files);
        // Named text parts are listed as files and shown only when nothing else is (below).
        std::erase_if(text, [](const TextPart& t) { return t.named; });
        // The counts must agree before the loop, which indexes the expected rows by the position
        // in text.
        ASSERT_EQ(text.size(), c["text"].size());
        for (size_t i = 0; i < text.size(); ++i) {
            // A row holds section, encoding, charset, size and html, in that order.
            const auto& w = c["text"][i];
            EXPECT_EQ(text[i].section, w[0].get<std::string>());
            EXPECT_EQ(text[i].encoding, w[1].get<std::string>());
            EXPECT_EQ(text[i].charset, w[2].get<std::string>());
            EXPECT_EQ(text[i].size, w[3].get<int64_t>());
            EXPECT_EQ(text[i].html, w[4].get<bool>());
        }
        ASSERT_EQ(files.size(), c["attachments"].size());
        for (size_t i = 0; i < files.size(); ++i) {
            // The order differs from the text rows: section, name, type, encoding, size.
            const auto& w = c["attachments"][i];
            EXPECT_EQ(files[i].section, w[0].get<std::string>());
            EXPECT_EQ(files[i].name, w[1].get<std::string>());
            EXPECT_EQ(files[i].type, w[2].get<std::string>());
            EXPECT_EQ(files[i].encoding, w[3].get<std::string>());
            EXPECT_EQ(files[i].size, w[4].get<int32_t>());
        }
    }
}

// A NAME among the type parameters or a FILENAME in an INLINE disposition marks a text part as
// named but keeps it in text. The ATTACHMENT disposition of the third part takes it out of text,
// while files holds all three.
TEST(Bodystructure, NamedTextPartsAreMarkedAndAttachedOnesLeftOut) {
    const std::string reply =
        "BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"UTF-8\" \"NAME\" \"a.txt\") NIL NIL \"7BIT\" 5 1)"
        "(\"TEXT\" \"HTML\" NIL NIL NIL \"7BIT\" 9 1 NIL (\"INLINE\" (\"FILENAME\" \"b.html\")) NIL)"
        "(\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 7 1 NIL (\"ATTACHMENT\" (\"FILENAME\" \"c.txt\")) NIL) \"MIXED\")";
    std::vector<TextPart> text;
    std::vector<Attachment> files;
    walk(reply, text, files);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_TRUE(text[0].named);
    EXPECT_EQ(text[1].section, "2");
    EXPECT_TRUE(text[1].named && text[1].html);
    EXPECT_EQ(files.size(), 3u);
}

// The picture has a NAME but no disposition, so it appears in neither vector.
TEST(Bodystructure, InlinePictureListedOnlyWithDisposition) {
    const std::string inline_png =
        "BODYSTRUCTURE ((\"TEXT\" \"HTML\" NIL NIL NIL \"7BIT\" 10 1)(\"IMAGE\" \"PNG\" (\"NAME\" \"a.png\") NIL NIL "
        "\"BASE64\" 20 NIL NIL NIL) \"RELATED\")";
    std::vector<TextPart> text;
    std::vector<Attachment> files;
    walk(inline_png, text, files);
    EXPECT_TRUE(files.empty());
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].section, "1");
    EXPECT_EQ(text[0].charset, "");
    std::string marked = inline_png;
    // The first NIL behind the size is the MD5 field, the second the disposition. Ten characters
    // cover "20 NIL NIL", so just the disposition changes and the language field stays in place.
    marked.replace(marked.find("20 NIL NIL"), 10, "20 NIL (\"ATTACHMENT\" NIL)");
    // Text still holds the part from the first walk; files was just shown to be empty.
    text.clear();
    walk(marked, text, files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "a.png");
    EXPECT_EQ(files[0].section, "2");
}

// One text is shown, and texts it does not stand for are listed so that they stay reachable. In
// plain, alternative, plain the HTML inside part 2 is shown, so 1 and 3 are listed, but not the
// plain form at 2.1. Parts without a name get one from their subtype, such as "plain.txt".
TEST(Bodystructure, InlineTextsBesideTheShownOneAreListed) {
    const std::string plain = "(\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 5 1)";
    const std::string empty = "(\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 0 0)";
    const std::string html = "(\"TEXT\" \"HTML\" NIL NIL NIL \"7BIT\" 9 1)";
    auto multi = [](const std::string& kids, const char* subtype) { return "(" + kids + " \"" + subtype + "\")"; };
    struct Case {
        std::string body;
        std::vector<std::string> listed;  // section and name of each listed part
    };
    const Case cases[] = {
        {multi(plain + html, "ALTERNATIVE"), {}},
        {multi(plain + multi(plain + html, "ALTERNATIVE"), "ALTERNATIVE"), {}},  // forms within forms
        {multi(plain + plain, "MIXED"), {"2 plain.txt"}},
        {multi(empty + plain, "MIXED"), {}},  // the empty one holds nothing to reach
        {multi(plain + multi(plain + html, "ALTERNATIVE") + plain, "MIXED"), {"1 plain.txt", "3 plain.txt"}},
        {multi(html + html, "MIXED"), {"2 html.txt"}},
        {multi(multi(html + plain, "RELATED") + plain, "ALTERNATIVE"), {}},
    };
    for (const Case& c : cases) {
        std::vector<TextPart> text;
        std::vector<Attachment> files;
        walk("BODYSTRUCTURE " + c.body, text, files);
        std::vector<std::string> listed;
        for (const Attachment& a : files) listed.push_back(a.section + " " + a.name);
        // Comparing whole vectors checks the count and the order too.
        EXPECT_EQ(listed, c.listed) << c.body;
    }
}

TEST(ImapString, QuotedLiteralAndNil) {
    // The end is the offset just behind the value: "{5}\r\nhello" takes 3 + 2 + 5 = 10 characters.
    // The line break behind the count may be absent, giving 8. A count that overflows or exceeds
    // the remaining text fails, and NIL must be a whole word, so "NILS" is no match.
    struct Row { std::string text; bool ok; std::string value; size_t end; } rows[] = {
        {"\"a \\\"q\\\" b\" rest", true, "a \"q\" b", 11},
        {"\"unterminated", false, "", 0},
        {"{5}\r\nhello tail", true, "hello", 10},
        {"{5}\r\nhell", false, "", 0},
        {"{5}hello", true, "hello", 8},
        {"{5x}\r\nhello", false, "", 0},
        {"{99999999999999999999999}\r\nab", false, "", 0},
        {"  \tNIL)", true, "", 6},
        {"nil ", true, "", 3},
        {"NILS", false, "", 0},
        {"atom", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& r : rows) {
        size_t pos = 0;
        // A value left over from before shows that NIL really sets the string to empty.
        std::string v = "old";
        EXPECT_EQ(read_imap_string(r.text, pos, v), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(v, r.value) << r.text;
            EXPECT_EQ(pos, r.end) << r.text;
        } else {
            EXPECT_EQ(pos, 0u) << "position unchanged on failure: " << r.text;
        }
    }
}

TEST(StructureToken, ListsAtomsAndStrings) {
    const std::string t = " (\"a\" (\")\" x)) NILS NIL \"s\" {2}\r\nab 42)";
    size_t p = 0;
    std::string v;
    bool list;
    // A list comes back as raw text with its outer brackets, and the quoted ")" inside does not
    // close it. The position moves on with each call, so the order of the calls below is the order
    // of the tokens.
    ASSERT_TRUE(read_structure_token(t, p, v, list));
    EXPECT_TRUE(list);
    EXPECT_EQ(v, "(\"a\" (\")\" x))");
    ASSERT_TRUE(read_structure_token(t, p, v, list));
    EXPECT_EQ(v, "NILS");
    ASSERT_TRUE(read_structure_token(t, p, v, list));
    // NIL counts as a token with an empty value, unlike the end of the list, which returns false.
    EXPECT_EQ(v, "");
    ASSERT_TRUE(read_structure_token(t, p, v, list));
    EXPECT_EQ(v, "s");
    ASSERT_TRUE(read_structure_token(t, p, v, list));
    EXPECT_EQ(v, "ab");
    ASSERT_TRUE(read_structure_token(t, p, v, list));
    EXPECT_EQ(v, "42");
    EXPECT_FALSE(read_structure_token(t, p, v, list)) << "stops at )";
    size_t q = 0;
    EXPECT_FALSE(read_structure_token("(never closed", q, v, list));
}

TEST(CloseParen, StepsOverQuotesAndLiterals) {
    // The scan starts inside a list, so the pair around b cancels out and the quoted bracket at 7
    // is skipped, leaving the one at 11.
    EXPECT_EQ(find_close_paren("a (b) \")\" c) d", 0), 11u);
    EXPECT_EQ(find_close_paren("{3}\r\n)))x)", 0), 9u);
    // With no closing bracket the result is the length of the text, here 2.
    EXPECT_EQ(find_close_paren("((", 0), 2u);
    EXPECT_EQ(find_close_paren("{900}\r\n)", 0), 8u) << "a literal longer than the text";
    EXPECT_EQ(find_param_value("(\"name\" \"a\\\"b\")", "NAME"), "a\"b");
    EXPECT_EQ(find_param_value("(\"NAME\" NIL \"FILENAME\" \"f\")", "NAME"), "FILENAME");
    EXPECT_EQ(find_param_value("(\"NAME\")", "NAME"), "");
}

// Hostile structures end in an empty or partial result, never a crash or a runaway.
TEST(Bodystructure, HostileRepliesEndQuietly) {
    // The 100000 nested brackets would exhaust the stack if each level cost a call without a depth
    // limit. The 23-digit size does not fit in 64 bits and must still not come out negative.
    std::vector<std::string> replies = {
        "BODYSTRUCTURE (",
        "BODYSTRUCTURE ((((((",
        "BODYSTRUCTURE (\"TEXT\" \"PLAIN\" (\"CHARSET\" \"UTF-8\") NIL NIL \"7BIT\"",
        "BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 1 1)(\"APPLICATION\" \"PDF\" (\"NAME\" {99999999}\r\nx",
        "BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 99999999999999999999999 1) \"MIXED\")",
        "BODYSTRUCTURE ))))",
        std::string("BODYSTRUCTURE ") + std::string(100000, '(') + "\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 1 1" +
            std::string(100000, ')'),
        std::string("BODYSTRUCTURE (") + std::string(50000, '(') + std::string(50000, ')') + ")",
    };
    std::string wide = "BODYSTRUCTURE (";
    for (int i = 0; i < 5000; ++i) wide += "(\"APPLICATION\" \"PDF\" NIL NIL NIL \"BASE64\" 1 NIL)";
    // The closing text goes onto a copy, so wide stays open and is completed again below for the
    // exact count.
    replies.push_back(wide + " \"MIXED\")");
    for (const auto& r : replies) {
        std::vector<TextPart> text;
        std::vector<Attachment> files;
        walk(r, text, files);
        for (const auto& a : files) EXPECT_TRUE(is_valid_utf8(a.name) && !a.name.empty());
        for (const auto& t : text) EXPECT_GE(t.size, 0);
    }
    std::vector<TextPart> text;
    std::vector<Attachment> files;
    walk(wide + " \"MIXED\")", text, files);
    // Neither the number of parts nor the section numbers may be capped below 5000.
    EXPECT_EQ(files.size(), 5000u);
    EXPECT_EQ(files.back().section, "5000");
}

// Every cut of a real reply (a connection that dropped mid-reply) reads without fault.
TEST(Bodystructure, EveryTruncatedReplyReadsQuietly) {
    auto data = read_test_json("mail/bodystructure_cases.json");
    ASSERT_TRUE(data.is_object());
    for (const auto& c : data["cases"]) {
        const std::string reply = c["reply"];
        // Short cuts lack the word, a cut right behind it lacks the bracket, and later ones end
        // inside strings or lists. The full reply is left out, as cut stays below its size.
        for (size_t cut = 0; cut < reply.size(); ++cut) {
            std::string part = reply.substr(0, cut);
            std::vector<TextPart> text;
            std::vector<Attachment> files;
            walk(part, text, files);
            // A part that lost its tail may be judged differently, so one more file than in the
            // full reply is accepted.
            ASSERT_LE(files.size(), c["attachments"].size() + 1) << cut;
            for (const auto& a : files) ASSERT_FALSE(a.name.empty());
        }
    }
}
