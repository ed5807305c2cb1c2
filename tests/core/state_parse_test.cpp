/*
 * Checks the readers that split a state document into Letter records and a JSON tree whose letter
 * lists are left empty. The first tests pass literal text to parse_state_document and look at
 * records, tree and fault count. The last one writes stored sample files to a scratch folder,
 * reads them with parse_state_file, and compares the result with what json::parse plus
 * letter_from_json give for the same text. Letters are compared as JSON, so both routes go through
 * letter_to_json before they meet.
 */
#include "core/state_parse.h"
#include "state_test_util.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using nlohmann::json;

namespace {

std::vector<std::string> subjects(const std::vector<Letter>& letters) {
    std::vector<std::string> out;
    for (const Letter& l : letters) out.push_back(l.subject);
    return out;
}

// The library's own tree of `text` with the letter lists emptied, as parse_state_document leaves them.
json plain_tree_without_letters(const std::string& text) {
    // Throws on text that is not JSON, so callers pass only text known to parse.
    json doc = json::parse(text);
    for (const char* key : {"letters", "skrit"})
        if (doc.contains(key) && doc[key].is_array()) doc[key] = json::array();
    // Entries that are not objects stay as they are, and an account without a letter list does not
    // gain one.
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
    // The 7 and the [1] in the list are not objects: they yield no record and, as the count above
    // shows, no fault either.
    EXPECT_EQ(subjects(lists.letters), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(lists.letters[0].unread);
    EXPECT_EQ(lists.letters[1].body, "b\xC3\xA9");
    EXPECT_EQ(subjects(lists.skrit), (std::vector<std::string>{"s1"}));
    // Accounts are keyed by their place in the array, non-objects counted.
    ASSERT_EQ(lists.by_account.size(), 1u);
    // The text entry takes place 0, so bob is 1. The account at place 2 has no letter list and
    // gets no entry, hence the size of one.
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
    // A later value of another type also wins: the record already collected from the first list
    // has to be dropped.
    EXPECT_TRUE(lists.skrit.empty());
    EXPECT_EQ(doc["skrit"], "no list");
    // The index operator adds an empty list when the key is absent, so this holds with an empty
    // entry as well as with none.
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
    // The 0 is not a boolean, so it is not taken as false and the field stays true.
    EXPECT_TRUE(lists.letters[0].unread);
    EXPECT_TRUE(lists.letters[0].body.empty());
    // One fault each for held, unread and body. The values nested inside body add none of their
    // own.
    EXPECT_EQ(faults.count, 3);
}

TEST(StateParse, TextThatIsNotJsonGivesNothing) {
    // In order: cut off after a complete letter list, empty, a byte that is not UTF-8, a trailing
    // comma, an unclosed array, and two documents in a row.
    for (const std::string text : {R"({"letters": [{"subject": "one"}], "user": )", "", "{\"a\": \"\xFF\"}",
                                   R"({"letters": [{"subject": "one"},]})", "[1, 2", "{} {}"}) {
        StateLetters lists;
        ReadFaults faults;
        json doc = parse_state_document(text, lists, &faults);
        EXPECT_TRUE(doc.is_discarded()) << text;
        // Two of the texts hold a complete letter before the error, so records gathered on the way
        // must be cleared too.
        EXPECT_TRUE(lists.letters.empty()) << text;
    }
    StateLetters lists;
    // An array at the root is valid JSON and is returned as such, but a "letters" key inside it is
    // not a letter list. The null shows that faults need not be collected.
    EXPECT_TRUE(parse_state_document("[1, {\"letters\": [{}]}]", lists, nullptr).is_array());
    EXPECT_TRUE(lists.letters.empty());
}

namespace {

// The letters of one list as the library's own tree gives them, each read by letter_from_json.
std::vector<json> letters_by_tree(const json& list, ReadFaults& faults) {
    // Faults add up in the caller's counter over several calls; a value that is not a list gives
    // no letters and no fault.
    std::vector<json> out;
    if (!list.is_array()) return out;
    for (const json& e : list)
        if (e.is_object()) out.push_back(letter_to_json(letter_from_json(e, &faults)));
    return out;
}

std::vector<json> as_json(const std::vector<Letter>& letters) {
    std::vector<json> out;
    for (const Letter& l : letters) out.push_back(letter_to_json(l));
    return out;
}

}  // namespace

// Every state file of the tests reads, block by block from the file, to the records and the tree the
// library's whole-document parse gives; only the root letters of a file with accounts are left out
// (checked, not kept), since the active account's letters replace them at load.
TEST(StateParse, FilesReadAsTheyAreStreamedGiveWhatTheWholeTreeGives) {
    FreshStateRoot scratch;
    const std::string dir = scratch.base;
    for (const char* name : {"state_full.json", "state_legacy.json", "state_legacy.saved.json",
                             "state_wrong_types.json", "state_wrong_types.saved.json", "state_foreign_secret.json",
                             "state_bad_utf8.json", "state_broken.json"}) {
        SCOPED_TRACE(name);
        const std::string text = read_test_file(std::string("core/") + name);
        ASSERT_FALSE(text.empty());
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(replace_file_atomically(path, text));
        StateLetters lists;
        ReadFaults faults;
        // Starts at a value the check below rejects, so the call itself must set it.
        FileRead got = FileRead::missing;
        json doc = parse_state_file(path, lists, &faults, got);
        EXPECT_EQ(got, FileRead::ok);
        // With exceptions off, bad text comes back as a discarded value. The read still counts as
        // ok then, because the file itself could be read.
        json tree = json::parse(text, nullptr, false);
        if (tree.is_discarded()) {
            EXPECT_TRUE(doc.is_discarded()) << "text that is not JSON (or not UTF-8) gives nothing";
            continue;
        }
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc, plain_tree_without_letters(text));
        ReadFaults tree_faults;
        // One object among the accounts is enough; a list holding only other values counts as
        // having no accounts.
        const bool has_accounts = tree.contains("accounts") && tree["accounts"].is_array() &&
                                  std::any_of(tree["accounts"].begin(), tree["accounts"].end(),
                                              [](const json& a) { return a.is_object(); });
        // Read even when accounts exist, so that faults in the skipped root letters enter
        // tree_faults and the totals below can agree.
        const std::vector<json> root = letters_by_tree(tree.value("letters", json()), tree_faults);
        if (has_accounts) {
            EXPECT_TRUE(lists.letters.empty());
            EXPECT_EQ(lists.root_letters_skipped, !root.empty());
        } else {
            EXPECT_EQ(as_json(lists.letters), root);
        }
        EXPECT_EQ(as_json(lists.skrit), letters_by_tree(tree.value("skrit", json()), tree_faults));
        if (has_accounts)
            for (size_t i = 0; i < tree["accounts"].size(); ++i) {
                const json& a = tree["accounts"][i];
                // The index still advances past such entries, which keeps it equal to the key used
                // in by_account.
                if (!a.is_object()) continue;
                auto mine = lists.by_account.find(i);
                const std::vector<json> want = letters_by_tree(a.value("letters", json()), tree_faults);
                // An account with no entry in the map counts as one with no letters.
                EXPECT_EQ(mine == lists.by_account.end() ? std::vector<json>() : as_json(mine->second), want) << i;
            }
        EXPECT_EQ(faults.count, tree_faults.count);
    }
    StateLetters lists;
    ReadFaults faults;
    FileRead got = FileRead::ok;
    EXPECT_TRUE(parse_state_file(dir + "/none.json", lists, &faults, got).is_discarded());
    EXPECT_EQ(got, FileRead::missing);
}
