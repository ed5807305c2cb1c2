// Display names, BSV-20 body fields and exact decimal token amounts (checked against Python's
// arbitrary-precision integers in tests/data/ordinals/decimal_cases.json).
#include "ordinals/bsv20_fields.h"
#include "ordinals/decimal_amounts.h"
#include "ordinals/inscription_names.h"

#include "support/test_data.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// nlohmann's json takes any bytes as a string but throws when it serialises text that is not valid
// UTF-8, so the dump is what detects a half-cut character.
bool valid_json_text(const std::string& s) {
    try {
        (void)json(s).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

}  // namespace

TEST(Names, CleanAndTokenDisplayNames) {
    const std::string accented = std::string(47, 'a') + "\xC3\xA9";  // 49 bytes, the last character split at 48
    // The overlong row's literal is written in two pieces because \xAF directly followed by b
    // would be read as one longer hex escape.
    struct Row {
        const char* what;
        std::string in, clean;
    } rows[] = {
        {"trimmed", " \t Heron  \t\n", "Heron"},
        {"inner blanks stay", "Blue  Heron", "Blue  Heron"},
        {"leading line feed stays", "\nHeron", "\nHeron"},
        {"only blanks", "  \t ", ""},
        {"cut to 48 bytes", std::string(60, 'n'), std::string(48, 'n')},
        {"cut before a split character", accented, std::string(47, 'a')},
        {"a whole character at the end", std::string(46, 'a') + "\xC3\xA9", std::string(46, 'a') + "\xC3\xA9"},
        {"invalid bytes dropped", "He\xFFron\xC3", "Heron"},
        {"overlong form dropped", "a\xC0\xAF" "b", "ab"},
        {"four-byte character kept", "\xF0\x9F\x90\xA6 bird", "\xF0\x9F\x90\xA6 bird"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(clean_display_name(r.in), r.clean) << r.what;
        EXPECT_TRUE(valid_json_text(clean_display_name(r.in))) << r.what;
    }
    // A JSON object with a text name yields that name cleaned; one without a name yields nothing.
    // Anything else falls to the raw rule, which returns short text unchanged but gives an empty
    // name for 60 bytes or a NUL. The NUL row passes its length, 6, because the literal would
    // otherwise end after He.
    struct Name {
        const char* what;
        std::string in, out;
    } names[] = {
        {"JSON name", R"({"name":" Heron\n"})", "Heron"},
        {"JSON without name", R"({"title":"x"})", ""},
        {"name not a text: the raw rule", R"({"name":5})", R"({"name":5})"},
        {"short plain word", "Heron", "Heron"},
        {"60 bytes of plain text", std::string(60, 'p'), ""},
        {"a NUL byte", std::string("He\0ron", 6), ""},
        {"empty", "", ""},
        {"JSON name cut on a boundary", "{\"name\":\"" + accented + "\"}", std::string(47, 'a')},
    };
    for (const Name& n : names) EXPECT_EQ(token_display_name(n.in), n.out) << n.what;
}

// The two readers differ on negative integers: -3 gives no amount, while -2 is kept as decimals.
// Texts pass through unchanged, so 007 keeps its zeros. 18446744073709551615 is 2^64 - 1, which
// neither a signed 64-bit integer nor a double holds exactly. A value that is not an object must
// give empty texts, not throw.
TEST(Names, AmtAndDecTexts) {
    struct Row {
        json value;
        std::string amt, dec;
    } rows[] = {
        {{{"amt", 1500}, {"dec", 8}}, "1500", "8"},
        {{{"amt", -3}, {"dec", -2}}, "", "-2"},
        {{{"amt", 1.5}, {"dec", 1.5}}, "", ""},
        {{{"amt", "007"}, {"dec", "18"}}, "007", "18"},
        {{{"amt", 18446744073709551615ull}}, "18446744073709551615", ""},
        {{{"amt", true}, {"dec", nullptr}}, "", ""},
        {{{"amt", json::array()}, {"dec", json::object()}}, "", ""},
        {json::array(), "", ""},
        {json("1000"), "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(read_amt_text(r.value), r.amt) << r.value.dump();
        EXPECT_EQ(read_dec_text(r.value), r.dec) << r.value.dump();
    }
}

TEST(Bsv20, DeployAndTransferBodies) {
    Bsv20Fields f;
    ASSERT_TRUE(parse_bsv20_fields(std::string(R"({"p":"bsv-20","op":"deploy+mint","sym":"JAM","icon":"_1","amt":"111111111","dec":"2"})"), f));
    EXPECT_EQ(f.op, "deploy+mint");
    EXPECT_EQ(f.sym, "JAM");
    EXPECT_EQ(f.icon, "_1");
    EXPECT_EQ(f.amt, "111111111");
    EXPECT_EQ(f.dec, "2");
    EXPECT_EQ(f.id, "");
    const std::string id = "833a7720966a2a435db28d967385e8aa7284b6150ebb39482cc5228b73e1703f_0";
    ASSERT_TRUE(parse_bsv20_fields(std::string(R"({"p":"bsv-20","op":"transfer","id":")" + id + R"(","amt":"30000"})"), f));
    EXPECT_EQ(f.op, "transfer");
    EXPECT_EQ(f.id, id);
    EXPECT_EQ(f.amt, "30000");
    EXPECT_EQ(f.sym, "") << "fields of the previous body are cleared";

    // p must be exactly bsv-20, and the amount a text or a non-negative integer: 0 passes, -5 and
    // 2.5 do not, and an id does not make up for a missing amount. An op or name of the wrong type
    // fails the whole body, while a missing op is accepted.
    struct Row {
        const char* what;
        std::string body;
        bool ok;
        std::string amt, name;
    } rows[] = {
        {"string amount", R"({"p":"bsv-20","op":"transfer","amt":"1000"})", true, "1000", ""},
        {"p in upper case", R"({"p":"BSV-20","amt":"1000"})", false, "", ""},
        {"p missing", R"({"amt":"1000"})", false, "", ""},
        {"p not a text", R"({"p":20,"amt":"1000"})", false, "", ""},
        {"amount 0 as a number", R"({"p":"bsv-20","amt":0})", true, "0", ""},
        {"negative amount", R"({"p":"bsv-20","amt":-5})", false, "", ""},
        {"fractional amount", R"({"p":"bsv-20","amt":2.5})", false, "", ""},
        {"no amount, id set", R"({"p":"bsv-20","id":"x_0"})", false, "", ""},
        {"name trimmed", R"({"p":"bsv-20","amt":"1","name":"  Jam Jar \n"})", true, "1", "Jam Jar"},
        {"name cut", R"({"p":"bsv-20","amt":"1","name":")" + std::string(60, 'j') + R"("})", true, "1", std::string(48, 'j')},
        {"op of another type", R"({"p":"bsv-20","op":7,"amt":"1"})", false, "", ""},
        {"name of another type", R"({"p":"bsv-20","amt":"1","name":["x"]})", false, "", ""},
        {"not JSON", "bsv-20 1000", false, "", ""},
        {"an array", R"(["bsv-20"])", false, "", ""},
        {"empty", "", false, "", ""},
        {"blanks before the object", " \r\n\t{\"p\":\"bsv-20\",\"amt\":\"7\"}", true, "7", ""},
        {"byte-order mark first", "\xEF\xBB\xBF{\"p\":\"bsv-20\",\"amt\":\"8\"}", true, "8", ""},
        {"blanks only", " \n ", false, "", ""},
    };
    for (const Row& r : rows) {
        // A fresh struct for each row, so a value left by an earlier row cannot satisfy this one.
        Bsv20Fields out;
        EXPECT_EQ(parse_bsv20_fields(r.body, out), r.ok) << r.what;
        if (!r.ok) continue;
        EXPECT_EQ(out.amt, r.amt) << r.what;
        EXPECT_EQ(out.name, r.name) << r.what;
    }
    Bytes bytes{'{', '}'};
    EXPECT_FALSE(parse_bsv20_fields(bytes, f));
}

TEST(Decimal, AgainstArbitraryPrecisionIntegers) {
    const json cases = read_test_json("ordinals/decimal_cases.json");
    ASSERT_TRUE(cases.is_array());
    // Without this floor an emptied data file would let the loop below pass with nothing compared.
    ASSERT_GT(cases.size(), 20u);
    for (const auto& c : cases) {
        const std::string a = c["a"], b = c["b"];
        EXPECT_EQ(add_decimal(a, b), c["sum"].get<std::string>()) << a << " + " << b;
        EXPECT_EQ(add_decimal(b, a), c["sum"].get<std::string>()) << b << " + " << a;
        EXPECT_EQ(compare_decimal(a, b), c["cmp"].get<int>()) << a << " ? " << b;
        // Swapping the operands must leave a sum alone and flip the sign of a comparison.
        EXPECT_EQ(compare_decimal(b, a), -c["cmp"].get<int>()) << b << " ? " << a;
        EXPECT_EQ(subtract_decimal(a, b), c["diff"].get<std::string>()) << a << " - " << b;
    }
}

TEST(Decimal, NormaliseAndEdgeOperands) {
    // Blanks and tabs at the ends are trimmed and leading zeros dropped, with one 0 kept for 000.
    // A sign, point, exponent, inner blank or line feed gives an empty text, which tells an
    // unusable amount from 0.
    struct Norm {
        std::string in, out;
    } norms[] = {
        {"0007", "7"}, {"000", "0"}, {"\t12 ", "12"}, {"1 2", ""}, {"-5", ""}, {"+5", ""}, {"1.5", ""}, {"1e5", ""},
        {"", ""}, {" \t", ""}, {"12\n", ""}, {std::string(80, '9'), std::string(80, '9')},
    };
    for (const Norm& n : norms) EXPECT_EQ(normalize_decimal(n.in), n.out) << n.in;

    // Plain text order would put 9 after 10, so length has to count before digits.
    EXPECT_EQ(compare_decimal("9", "10"), -1);
    EXPECT_EQ(compare_decimal("10", "10"), 0);
    EXPECT_EQ(compare_decimal("010", "9"), 1) << "leading zeros compare as a longer number";
    EXPECT_EQ(add_decimal("999", "1"), "1000");
    EXPECT_EQ(add_decimal("", ""), "0");
    // An operand that does not normalise counts as 0 in a sum, so a caller that must refuse bad
    // input has to check it beforehand.
    EXPECT_EQ(add_decimal("1.5", "2"), "2");
    EXPECT_EQ(add_decimal("1e3", "2"), "2") << "an exponent is not a decimal";
    EXPECT_EQ(add_decimal(" 0012", "0"), "12");
    EXPECT_EQ(add_decimal(std::string(80, '9'), "1"), "1" + std::string(80, '0'));
    EXPECT_EQ(subtract_decimal("1000", "1"), "999");
    EXPECT_EQ(subtract_decimal("5", "5"), "0");
    // An empty first operand gives 0 even when 5 is taken from it, yet 5 - 7 and malformed
    // operands give an empty text. Callers must keep the two results apart.
    EXPECT_EQ(subtract_decimal("", "5"), "0");
    EXPECT_EQ(subtract_decimal("5", "7"), "") << "never an amount that was not there";
    EXPECT_EQ(subtract_decimal("1e3", "1"), "");
    EXPECT_EQ(subtract_decimal("10", "-1"), "");
    // The borrow passes through 80 zeros and uses up the leading 1, so the result is one digit
    // shorter.
    EXPECT_EQ(subtract_decimal("1" + std::string(80, '0'), "1"), std::string(80, '9'));
}
