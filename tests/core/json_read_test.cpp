#include "core/json_read.h"

#include <gtest/gtest.h>

using nlohmann::json;

// The three keyed reads keep the library's value(key, default) rule: the default for an absent key,
// the member converted when present, a type error when it cannot be.
TEST(JsonValueReads, DefaultWhenAbsentMemberWhenPresent) {
    const json record = {{"ts", 1767000000}, {"capabilities", {{"pki", "https://x/pki"}}}, {"tollAddress", "1Toll"}};
    const json empty = json::object();
    EXPECT_EQ(json_value_ts(record, 0), 1767000000);
    EXPECT_EQ(json_value_ts(empty, -5), -5);
    EXPECT_EQ(json_value_ts(json{{"ts", 12.9}}, 0), 12) << "fractions cut off";
    EXPECT_THROW(json_value_ts(json{{"ts", "soon"}}, 0), json::type_error);

    EXPECT_EQ(json_value_capabilities(record, json::object())["pki"], "https://x/pki");
    EXPECT_EQ(json_value_capabilities(empty, json::array()), json::array());

    EXPECT_EQ(json_value_toll_address(record, ""), "1Toll");
    EXPECT_EQ(json_value_toll_address(empty, "none"), "none");
    EXPECT_THROW(json_value_toll_address(json{{"tollAddress", 7}}, ""), json::type_error);
}
