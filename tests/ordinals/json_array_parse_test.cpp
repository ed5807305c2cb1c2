// The indexer's large lists parsed on threads: every valid list gives the elements one whole parse
// gives and anything else is left to that parse, and the records read from a list on threads are
// those read one by one, in the list's order.
#include "ordinals/indexer_output_fields.h"
#include "ordinals/json_array_parse.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;

namespace {

// An array of `count` records shaped like the indexer's, with strings that hold brackets, commas,
// escaped quotes and backslashes, so a cut that misread a string would split inside one.
std::string record_list(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i) text += i % 7 ? "," : " ,\n ";
        text += R"({"txid":"t)" + std::to_string(i) + R"(","vout":)" + std::to_string(i % 3) +
                R"(,"name":"a [b], {c} \"d\" \\",)" + R"("data":{"insc":{"file":{"type":"image/png"}},"list":[1,[2,{"x":[]}]]}})";
    }
    return text + "]";
}

}  // namespace

TEST(JsonArrayParse, EveryTextGivesWhatOneWholeParseGives) {
    const std::string list = record_list(1100);
    ASSERT_GT(list.size(), 128u * 1024);
    const std::string body = list.substr(1, list.size() - 2);
    const std::string pad(70 * 1024, ' ');
    struct Row {
        const char* what;
        std::string text;
        bool cut = false;  // read on threads; otherwise left to the whole parse
    } rows[] = {
        {"a list of records", list, true},
        {"blanks around it", "\r\n\t " + list + " \n", true},
        {"a byte-order mark before it", "\xEF\xBB\xBF" + list},
        {"an empty list among blanks", "[" + pad + "]", true},
        {"one element among blanks", "[" + pad + "7" + pad + "]", true},
        {"a trailing comma", "[" + body + ",]"},
        {"an empty element", "[" + body + ",," + body + "]"},
        {"two values without a comma", "[" + body + " 5]"},
        {"no closing bracket", "[" + body},
        {"more after the close", list + "]"},
        {"a value after the close", list + " 1"},
        {"a brace closing the list", "[" + body + "}"},
        {"a bracket of the wrong kind in an element", "[" + body + R"(,{"a":[1}])" + "]"},
        {"a string not closed", "[" + body + R"(,"open)" + pad + "]"},
        {"a broken UTF-8 byte in a string", "[" + body + ",\"\xC3\"]"},
        {"a control byte in a string", "[" + body + ",\"a\x01\"]"},
        {"an object, not a list", "{\"list\":" + list + "}"},
        {"a lone string", "\"" + pad + "\""},
        {"a bare word", "nul" + pad},
        {"nothing but blanks", pad},
    };
    const auto same = [](json&& element) { return std::move(element); };
    for (const Row& row : rows) {
        const json whole = json::parse(row.text, nullptr, false);
        const auto split = read_json_array_on_threads(row.text, 6, same);
        EXPECT_EQ(split.has_value(), row.cut) << row.what;
        if (split) {
            EXPECT_EQ(json(*split), whole) << row.what;
        }
        EXPECT_FALSE(read_json_array_on_threads(row.text, 1, same)) << row.what;
        const IndexerOutputList records = read_indexer_output_list(row.text, 6);
        EXPECT_EQ(records.answered, whole.is_array()) << row.what;
        EXPECT_EQ(records.records.size(), whole.is_array() ? whole.size() : 0u) << row.what;
    }
    // a small list is parsed whole
    EXPECT_FALSE(read_json_array_on_threads("[1,2]", 6, same));
    EXPECT_EQ(read_indexer_output_list("[{},{}]", 6).records.size(), 2u);
}

TEST(JsonArrayParse, RecordsReadOnThreadsAreThoseReadOneByOneInOrder) {
    const std::string txid(64, 'a'), other(64, 'b');
    json list = json::array();
    for (int i = 0; i < 300; ++i) {
        switch (i % 4) {
        case 0:  // an inscription named by its origin
            list.push_back({{"txid", txid}, {"vout", i}, {"origin", {{"outpoint", other + "_" + std::to_string(i)}}},
                            {"data", {{"insc", {{"file", {{"type", "image/png"}}}}}}}});
            break;
        case 1:  // a token lot: its own outpoint is the origin
            list.push_back({{"outpoint", txid + "_" + std::to_string(i)}, {"data", {{"bsv20", {{"id", other + "_0"}, {"amt", "5"}}}}}});
            break;
        case 2:  // no token and no inscription data
            list.push_back({{"txid", txid}, {"vout", i}, {"origin", other + "_1"}});
            break;
        default:  // an origin of the wrong type ends the reading of this record only
            list.push_back({{"txid", txid}, {"vout", i}, {"origin", {{"outpoint", 12}}}});
        }
    }
    const std::vector<IndexerOutputFields> read = read_indexer_outputs(list, 6);
    ASSERT_EQ(read.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const IndexerOutputFields one = read_indexer_output(list[i]);
        EXPECT_EQ(read[i].kind, one.kind) << i;
        EXPECT_EQ(read[i].origin, one.origin) << i;
        EXPECT_EQ(read[i].row.content_type, one.row.content_type) << i;
        const IndexerOutputFields::Kind expected[] = {IndexerOutputFields::inscribed, IndexerOutputFields::inscribed,
                                                      IndexerOutputFields::plain, IndexerOutputFields::unreadable};
        EXPECT_EQ(one.kind, expected[i % 4]) << i;
    }
    EXPECT_EQ(read[0].origin, other + "_0");
    EXPECT_EQ(read[1].origin, txid + "_1");
    EXPECT_TRUE(read[1].token);
    EXPECT_EQ(read[1].row.token_id, other + "_0");
    EXPECT_EQ(read[1].row.content_type, "application/bsv-20");
    EXPECT_TRUE(read_indexer_outputs(json::object(), 6).empty());
}
