// Numbers from files and replies become integers only when they fit.
#include "core/checked_number.h"
#include "core/json_read.h"

#include <gtest/gtest.h>

using nlohmann::json;

// Fractions are cut towards zero before the range counts: 2147483647.9 still fits an int32, and
// -0.5 becomes 0 even for the unsigned type. Strings, booleans and null are refused, not
// converted.
TEST(CheckedNumber, FitsOrIsABadValue) {
    struct Case {
        const char* text;
        bool int32_ok;
        int32_t int32;
        bool uint64_ok;
        uint64_t uint64;
    } cases[] = {
        {"7", true, 7, true, 7},
        {"-1", true, -1, false, 0},
        {"7.9", true, 7, true, 7},
        {"-0.5", true, 0, true, 0},
        {"2147483647", true, 2147483647, true, 2147483647},
        {"2147483648", false, 0, true, 2147483648u},
        {"-2147483648", true, INT32_MIN, false, 0},
        {"-2147483649", false, 0, false, 0},
        {"2147483647.9", true, 2147483647, true, 2147483647},
        {"1e30", false, 0, false, 0},
        {"-1e30", false, 0, false, 0},
        {"18446744073709551615", false, 0, true, UINT64_MAX},
        {"18446744073709551616.0", false, 0, false, 0},
        {"\"5\"", false, 0, false, 0},
        {"true", false, 0, false, 0},
        {"null", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const json value = json::parse(c.text);
        int32_t i = 0;
        uint64_t u = 0;
        EXPECT_EQ(json_number_as(value, i), c.int32_ok);
        // The output is compared after a success; what it holds after a refusal is left open.
        if (c.int32_ok) {
            EXPECT_EQ(i, c.int32);
        }
        EXPECT_EQ(json_number_as(value, u), c.uint64_ok);
        if (c.uint64_ok) {
            EXPECT_EQ(u, c.uint64);
        }
    }
    int64_t big = 0;
    // This is 2^63, one more than INT64_MAX. INT64_MAX itself rounds up to 2^63 as a double, so a
    // plain "not greater" test would let the value through. The lower bound, -2^63, is exact and
    // has to fit.
    EXPECT_FALSE(json_number_as(json(9223372036854775808.0), big));
    EXPECT_TRUE(json_number_as(json(-9223372036854775808.0), big));
    EXPECT_EQ(big, INT64_MIN);
    float f = 0;
    // 1e300 is a valid double but far above the largest float, about 3.4e38.
    EXPECT_FALSE(json_number_as(json(1e300), f));
    EXPECT_TRUE(json_number_as(json(2.5), f));
    EXPECT_EQ(f, 2.5f);
}

TEST(CheckedNumber, KeyedReadsTreatOutOfRangeLikeAWrongType) {
    const json obj = json::parse(R"({"n": 1e30, "m": 12, "s": "x"})");
    // With a fault record the read returns the default 4 and notes the key; with a null pointer
    // the same value throws.
    ReadFaults faults;
    EXPECT_EQ(read_key<int32_t>(obj, "n", 4, &faults), 4);
    EXPECT_EQ(read_key<int32_t>(obj, "m", 4, &faults), 12);
    EXPECT_EQ(faults.count, 1);
    EXPECT_EQ(faults.first, "n");
    EXPECT_THROW(read_key<int64_t>(obj, "n", 0, nullptr), json::exception) << "strict reads fail as for a wrong type";
    EXPECT_THROW(read_key<int64_t>(obj, "s", 0, nullptr), json::exception);
    // This reader does not throw: it returns the default, and the optional flag tells a bad value
    // from a good one.
    EXPECT_EQ(json_member_number<int64_t>(obj, "n", -1), -1);
    bool bad = false;
    EXPECT_EQ(json_member_number<int64_t>(obj, "s", -1, &bad), -1);
    EXPECT_TRUE(bad);
}
