/*
 * Checks the way from mail bytes to UTF-8: a charset name becomes a code page, the bytes are
 * converted through it, and text with a wrong or unknown charset falls back to another reading.
 * The strict UTF-8 check is tested first on a fixed table, and later tests use it to judge the
 * converters' output. Samples come from a JSON file with the bytes as hex.
 */
#include "core/charset.h"
#include "support/test_data.h"
#include "wallet/bitcoin_primitives.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

std::string bytes_of_hex(const std::string& hex) {
    Bytes b = hex_decode(hex);
    return std::string(b.begin(), b.end());
}

}  // namespace

// Shared with the Win32 agreement test in charset_win_test.cpp.
extern const std::pair<const char*, bool> kUtf8Cases[];
extern const size_t kUtf8CaseCount;

// A const at namespace scope is private to its source file by default; the extern declarations
// above give the table and its count external linkage, so the other test can link to them.
const std::pair<const char*, bool> kUtf8Cases[] = {
    {"", true},
    {"plain ascii", true},
    {"caf\xC3\xA9", true},
    {"\xE2\x82\xAC\xF0\x9F\x93\xA7", true},
    {"\xEF\xBF\xBE", true},         // a noncharacter is still well-formed
    {"\xF4\x8F\xBF\xBF", true},     // U+10FFFF
    {"caf\xE9", false},             // Latin-1
    {"\xC3", false},                // cut sequence
    {"\xC0\xAF", false},            // overlong
    {"\xE0\x80\xAF", false},        // overlong, three bytes
    {"\xED\xA0\x80", false},        // surrogate
    {"\xF4\x90\x80\x80", false},    // past U+10FFFF
    {"\xF8\x88\x80\x80\x80", false},
    {"\x80", false},
    {"ab\xE2\x82", false},
    {"12345678\xE2\x82\xACxyz", true},
    {"1234567\xFF", false},
};
const size_t kUtf8CaseCount = sizeof kUtf8Cases / sizeof kUtf8Cases[0];

TEST(Utf8Check, StrictDecoderRules) {
    for (size_t i = 0; i < kUtf8CaseCount; ++i)
        EXPECT_EQ(is_valid_utf8(kUtf8Cases[i].first), kUtf8Cases[i].second) << "case " << i;
    // The table holds C strings, which end at the first NUL, so text with a NUL inside needs an
    // explicit length here.
    EXPECT_TRUE(is_valid_utf8(std::string("a\0b", 3)));
}

TEST(CharsetCodePage, NamesAndNumberRules) {
    // Code page 0 means that the name is not mapped. Quotes, blanks, a trailing semicolon and
    // letter case do not matter. ISO 8859 parts mostly give 28590 plus the part, so 15 gives
    // 28605, but part 1 reads as 1252, part 9 as 1254, and part 11 is refused. The very long cp
    // number must give 0 and not a wrapped value.
    struct Row { const char* name; unsigned cp; } rows[] = {
        {"\"UTF-8\";", 65001}, {" utf8 ", 65001},       {"'utf-8'", 65001},    {"Windows-1251", 1251},
        {"iso-8859-15", 28605}, {"ISO_8859-2", 28592}, {"iso8859-7", 28597},   {"iso-8859-9", 1254},
        {"iso-8859-13", 28603}, {"iso-8859-11", 0},    {"iso-8859-", 0},       {"iso-8859-1", 1252},
        {"Latin1", 1252},      {"latin-1", 0},         {"cp819", 1252},        {"us-ascii", 0},
        {"cp65001", 0},        {"cp1252", 1252},       {"x-cp1250", 1250},     {"ibm866", 866},
        {"CP437", 437},        {"windows-874", 874},   {"windows-31j", 932},   {"windows-1259", 0},
        {"cp99999999999999", 0}, {"KOI8-R", 20866},    {"euc-jp", 20932},      {"Shift_JIS", 932},
        {"GB18030", 54936},    {"x-unknown", 0},       {"", 0},                {"\"\"", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(charset_code_page(r.name), r.cp) << r.name;
    for (const auto& row : kCharsetTable) EXPECT_EQ(charset_code_page(row.name), row.code_page) << row.name;
}

// Every charset the decoder maps reads its sample back as the right UTF-8. Code pages that this
// system's converter lacks are named in the output and must still decode through their fallback.
TEST(CharsetConversion, EveryMappedCharsetDecodesItsSample) {
    auto samples = read_test_json("mail/charset_samples.json");
    ASSERT_TRUE(samples.is_object());
    std::string unsupported;
    size_t table_rows = 0;
    for (const auto& row : samples["rows"]) {
        std::string name = row["charset"];
        unsigned cp = row["code_page"];
        EXPECT_EQ(charset_code_page(name), cp) << name;
        std::string bytes = bytes_of_hex(row["hex"]);
        EXPECT_EQ(to_utf8_from_charset(name, bytes), row["utf8"].get<std::string>()) << name << " (" << cp << ")";
        // A charset with several samples is noted once. The blank after the name keeps
        // "iso-8859-1" from being found inside "iso-8859-15".
        if (!system_code_page_supported(cp) && unsupported.find(name + " ") == std::string::npos)
            unsupported += name + " (" + std::to_string(cp) + ") ";
        for (const auto& t : kCharsetTable) table_rows += name == t.name;
    }
    EXPECT_EQ(table_rows, 20u) << "each row of the charset table has a sample";
    if (!unsupported.empty()) {
        std::cout << "[ note ] not known to this system's converter, read through the fallback: " << unsupported
                  << "\n";
        ::testing::Test::RecordProperty("fallback_code_pages", unsupported);
    }
}

TEST(CharsetConversion, FallbacksForUndeclaredOrWrongText) {
    EXPECT_EQ(to_utf8_from_charset("utf-8", "caf\xE9"), "caf\xC3\xA9") << "wrong declaration: read as 1252";
    // 0x93, 0x94 and 0x80 are curly quotes and the euro sign in 1252 but control characters in
    // Latin-1, so this shows which of the two the fallback uses.
    EXPECT_EQ(to_utf8_from_charset("x-unknown", "\x93quoted\x94 \x80"),
              "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC");
    EXPECT_EQ(to_utf8_from_charset("", "\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9") << "valid UTF-8 stays";
    EXPECT_EQ(to_utf8_from_charset("koi8-r", ""), "");
    EXPECT_EQ(to_utf8_from_charset("iso-8859-1", "\xE9"), "\xC3\xA9");
}

TEST(EnsureUtf8, ValidTextUnchangedOtherTextRepaired) {
    for (size_t i = 0; i < kUtf8CaseCount; ++i) {
        std::string out = ensure_utf8(kUtf8Cases[i].first);
        EXPECT_TRUE(is_valid_utf8(out)) << "case " << i;
        if (kUtf8Cases[i].second) {
            EXPECT_EQ(out, kUtf8Cases[i].first) << "case " << i;
        }
    }
    // Five bytes with the length given, as the NUL would end the text early: "a", NUL and the
    // three bytes of U+FFFE, which is well-formed and must not be replaced.
    const std::string zero("a\0\xEF\xBF\xBE", 5);
    EXPECT_EQ(ensure_utf8(zero), zero);
    EXPECT_EQ(ensure_utf8("caf\xE9"), "caf\xC3\xA9");
}

TEST(EnsureUtf8, AnyBytesComeOutValid) {
    // The fixed seed makes a failing round repeat. Lengths run from 1 to 40 bytes.
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string junk;
        for (int i = 0; i < 1 + round % 40; ++i) {
            seed = seed * 1103515245 + 12345;
            // Bits 16 to 23 are used because the low bits of such a generator repeat after a short
            // cycle; the lowest eight do so after 256 steps.
            junk += static_cast<char>(seed >> 16);
        }
        EXPECT_TRUE(is_valid_utf8(ensure_utf8(junk)));
        for (const auto& row : kCharsetTable) EXPECT_TRUE(is_valid_utf8(to_utf8_from_charset(row.name, junk)))
            << row.name;
    }
}

TEST(Latin1, EveryHighByteBecomesTwo) {
    // True Latin-1, unlike the charset "iso-8859-1", which is read as 1252: 0x80 becomes U+0080
    // (C2 80) here and not the euro sign.
    EXPECT_EQ(latin1_to_utf8("a\x80\xFF"), "a\xC2\x80\xC3\xBF");
    EXPECT_EQ(latin1_to_utf8(""), "");
}
