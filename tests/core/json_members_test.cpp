#include "core/json_members.h"

#include <gtest/gtest.h>

using nlohmann::json;

// One record per way a member can be: a string, empty, of another type, absent, or asked of a value
// that is no object at all.
TEST(JsonMembers, EachReadOverEveryShape) {
    const json record = {{"name", "Ann"}, {"empty", ""}, {"count", 3}, {"none", nullptr}};
    EXPECT_EQ(string_member(record, "name"), "Ann");
    EXPECT_EQ(string_member(record, "empty"), "");
    EXPECT_EQ(string_member(record, "count"), "");
    EXPECT_EQ(string_member(record, "missing"), "");
    EXPECT_EQ(string_member(json::array({"name"}), "name"), "");
    EXPECT_EQ(string_member(json("name"), "name"), "");

    ASSERT_NE(find_string_member(record, "empty"), nullptr) << "an empty string is still a string";
    EXPECT_EQ(find_string_member(record, "none"), nullptr);
    EXPECT_EQ(find_string_member(json(), "name"), nullptr);

    EXPECT_EQ(strict_string_member(record, "name"), "Ann");
    EXPECT_EQ(strict_string_member(record, "missing"), "");
    EXPECT_THROW(strict_string_member(record, "count"), json::type_error);

    std::string out = "kept";
    EXPECT_TRUE(read_optional_string_member(record, "missing", out));
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(read_optional_string_member(record, "count", out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(read_optional_string_member(record, "name", out));
    EXPECT_EQ(out, "Ann");
}
