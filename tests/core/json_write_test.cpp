#include "core/json_write.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace std::string_literals;

// The fast writer gives the library's own bytes for every kind of value it meets in the state file,
// strings with escapes and invalid UTF-8 among them, at any depth.
TEST(JsonWrite, GivesTheLibrarysBytes) {
    const std::string strings[] = {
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
    };
    json doc = json::object();
    json list = json::array();
    for (const std::string& s : strings) {
        list.push_back(s);
        list.push_back({{"s", s}, {"n", -42}, {"u", 18446744073709551615ull}, {"b", false}, {"z", nullptr}});
    }
    doc["list"] = list;
    doc["empty_list"] = json::array();
    doc["empty_object"] = json::object();
    doc["float"] = -12.25;
    doc["nested"] = {{"deeper", {{"key \xFF", json::array({1, 2, json::array()})}}}};
    for (unsigned indent : {0u, 2u, 6u}) {
        std::string fast = "start";
        append_json(fast, doc, indent);
        std::string library = "start";
        append_json_by_library(library, doc, indent);
        EXPECT_EQ(fast, library) << "indent " << indent;
    }
    std::string whole;
    append_json(whole, doc, 0);
    EXPECT_EQ(whole, doc.dump(2, ' ', false, json::error_handler_t::replace));
}
