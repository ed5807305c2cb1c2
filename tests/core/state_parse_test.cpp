#include "core/state_parse.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

std::vector<std::string> subjects(const std::vector<Letter>& letters) {
    std::vector<std::string> out;
    for (const Letter& l : letters) out.push_back(l.subject);
    return out;
}

// The library's own tree of `text` with the letter lists emptied, as parse_state_document leaves them.
json plain_tree_without_letters(const std::string& text) {
    json doc = json::parse(text);
    for (const char* key : {"letters", "skrit"})
        if (doc.contains(key) && doc[key].is_array()) doc[key] = json::array();
    if (doc.contains("accounts") && doc["accounts"].is_array())
        for (json& a : doc["accounts"])
            if (a.is_object() && a.contains("letters") && a["letters"].is_array()) a["letters"] = json::array();
    return doc;
}

}  // namespace

TEST(StateParse, LetterListsBecomeRecordsAndTheRestIsTheLibrarysTree) {
    const std::string text = R"({
      "user": "ann@example.org", "imap_port": 993, "min_sats": -1.5, "tls": true, "pay_as": null,
      "letters": [{"subject": "one", "unread": false}, 7, {"subject": "two", "body": "b\u00e9"}, [1]],
      "skrit": [{"subject": "s1", "folder": "skrit"}],
      "accounts": [
        "not an account",
        {"user": "bob@example.org", "letters": [{"subject": "b1"}, {"subject": "b2"}],
         "allow": ["x"], "drafts": {"letters": [{"subject": "not a letter list"}]}},
        {"user": "cy@example.org"}
      ],
      "drafts": [{"id": "d1", "letters": [{"subject": "kept in the tree"}]}],
      "contacts": [{"letters": [1, 2]}]
    })";
    StateLetters lists;
    ReadFaults faults;
    json doc = parse_state_document(text, lists, &faults);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(faults.count, 0);
    EXPECT_EQ(subjects(lists.letters), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(lists.letters[0].unread);
    EXPECT_EQ(lists.letters[1].body, "b\xC3\xA9");
    EXPECT_EQ(subjects(lists.skrit), (std::vector<std::string>{"s1"}));
    // Accounts are keyed by their place in the array, non-objects counted.
    ASSERT_EQ(lists.by_account.size(), 1u);
    EXPECT_EQ(subjects(lists.by_account.at(1)), (std::vector<std::string>{"b1", "b2"}));
    // Everything but those lists is what the library's own parser gives; "letters" elsewhere stays.
    EXPECT_EQ(doc, plain_tree_without_letters(text));
    EXPECT_EQ(doc["drafts"][0]["letters"][0]["subject"], "kept in the tree");
}

TEST(StateParse, RepeatedKeysLetTheLastOneCount) {
    StateLetters lists;
    ReadFaults faults;
    json doc = parse_state_document(
        R"({"letters": [{"subject": "old"}], "letters": [{"subject": "new"}], "skrit": [{"subject": "x"}],
            "skrit": "no list", "accounts": [{"letters": [{"subject": "a"}], "letters": []}]})",
        lists, &faults);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(subjects(lists.letters), (std::vector<std::string>{"new"}));
    EXPECT_TRUE(lists.skrit.empty());
    EXPECT_EQ(doc["skrit"], "no list");
    EXPECT_TRUE(lists.by_account[0].empty());
}

TEST(StateParse, WrongTypedLetterValuesAreCountedAndTheRestOfTheLetterKept) {
    StateLetters lists;
    ReadFaults faults;
    json doc = parse_state_document(
        R"({"letters": [{"subject": "kept", "held": "yes", "unread": 0, "body": {"nested": [1, {"a": 2}]}}]})",
        lists, &faults);
    ASSERT_TRUE(doc.is_object());
    ASSERT_EQ(lists.letters.size(), 1u);
    EXPECT_EQ(lists.letters[0].subject, "kept");
    EXPECT_TRUE(lists.letters[0].unread);
    EXPECT_TRUE(lists.letters[0].body.empty());
    EXPECT_EQ(faults.count, 3);
}

TEST(StateParse, TextThatIsNotJsonGivesNothing) {
    for (const std::string text : {R"({"letters": [{"subject": "one"}], "user": )", "", "{\"a\": \"\xFF\"}",
                                   R"({"letters": [{"subject": "one"},]})", "[1, 2", "{} {}"}) {
        StateLetters lists;
        ReadFaults faults;
        json doc = parse_state_document(text, lists, &faults);
        EXPECT_TRUE(doc.is_discarded()) << text;
        EXPECT_TRUE(lists.letters.empty()) << text;
    }
    StateLetters lists;
    EXPECT_TRUE(parse_state_document("[1, {\"letters\": [{}]}]", lists, nullptr).is_array());
    EXPECT_TRUE(lists.letters.empty());
}
