#include "core/json_write.h"
#include "core/letter_json.h"

#include <gtest/gtest.h>

#include <vector>

using nlohmann::json;
using namespace std::string_literals;

// An object written member by member gives the library's bytes for every kind of value a letter
// holds, strings with escapes and invalid UTF-8 among them, at any depth, whatever the order the
// members were given in.
TEST(JsonWrite, AnObjectWrittenMemberByMemberIsTheLibrarysObject) {
    std::vector<std::string> strings = {
        "",
        "plain ascii",
        "quote \" backslash \\ slash /",
        "controls \x01\x02\x1f \b\f\n\r\t del \x7f"s,
        "nul \0 inside"s,
        "caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80",
        "bad \xFF byte",
        "lone lead \xC3",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80",
        "above U+10FFFF \xF4\x90\x80\x80",
        "cut at the end \xF0\x9F\x98",
        "\xEF\xBF\xBD already a replacement",
        std::string(20000, 'x') + "\"" + std::string(9000, '\n'),
    };
    // Each kind of byte that needs care at every place within and across a block of sixteen, and as
    // the text's last bytes.
    for (const std::string& care : {"\""s, "\x1f"s, "\xC3\xA9"s, "\xF0\x9F\x98\x80"s, "\xFF"s, "\xE2\x82"s}) {
        for (size_t at = 0; at < 34; ++at) {
            strings.push_back(std::string(at, 'x') + care + std::string(19, 'y'));
            strings.push_back(std::string(at, 'x') + care);
        }
    }
    for (const std::string& s : strings) {
        for (unsigned indent : {0u, 2u, 6u}) {
            std::string fast = "start";
            JsonObjectWriter object(fast, indent);
            object.add("z", int64_t{-42});
            object.add("s", s);
            object.add("b", false);
            object.add("u", uint64_t{18446744073709551615ull});
            object.finish();
            std::string library = "start";
            append_json_by_library(library, {{"s", s}, {"z", -42}, {"u", 18446744073709551615ull}, {"b", false}},
                                   indent);
            EXPECT_EQ(fast, library) << s.substr(0, 40) << " at indent " << indent;
        }
    }
    std::string empty;
    JsonObjectWriter none(empty, 4);
    none.finish();
    EXPECT_EQ(empty, "{}");
}

// A letter written field by field gives the bytes of letter_to_json's object: every key, in the
// library's order, bodies repaired and cut the same way.
TEST(JsonWrite, ALetterWrittenFieldByFieldIsTheLibrarysObject) {
    Letter full = init_letter();
    int n = 0;
    for (std::string* s : {&full.uid, &full.message_id, &full.from, &full.home, &full.to, &full.subject, &full.date,
                           &full.in_reply, &full.references, &full.auto_submitted, &full.list_unsub, &full.precedence,
                           &full.auth, &full.folder, &full.shelf, &full.cal_date, &full.cal_sub,
                           &full.owner, &full.invoice, &full.paid, &full.pay_tx, &full.signer, &full.sig})
        *s = "value " + std::to_string(n++) + " \"q\" \t caf\xC3\xA9";
    full.body = "value " + std::to_string(n++) + " \"q\" \t caf\xC3\xA9";
    for (bool* b : {&full.held, &full.replied, &full.outgoing, &full.trashed, &full.sent_copy, &full.released,
                    &full.pinned, &full.flagged, &full.favourite, &full.high_pri, &full.archived, &full.cal_asked})
        *b = true;
    full.unread = false;
    full.invoice_index = 4000000000u;
    full.pay_sats = -7;
    full.pay_real = 12;
    full.ask = 9000000000000000000;
    Letter empty = init_letter();
    empty.pay_real = -1;
    Letter bad = init_letter();
    bad.body = "bad \xFF body";
    bad.subject = "bad \xC3 subject";
    Letter longest = init_letter();
    longest.body = std::string(199999, 'a') + "\xC3\xA9" + std::string(10, 'b');
    for (const Letter* l : {&full, &empty, &bad, &longest}) {
        for (unsigned indent : {2u, 6u}) {
            std::string fast;
            append_letter_json(fast, *l, indent);
            std::string library;
            append_json_by_library(library, letter_to_json(*l), indent);
            EXPECT_EQ(fast, library) << l->subject.substr(0, 20) << " at indent " << indent;
        }
    }
}
