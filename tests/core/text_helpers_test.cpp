/*
 * Checks the text helpers with fixed inputs: conversion between UTF-8 and wide strings,
 * comparisons and lowering that fold only ASCII letters, three trims, a digit test and two cuts at
 * a byte limit. Each test passes literals to free functions and compares what comes back, so no
 * state is shared and the tests can run in any order. Most inputs sit on an edge: embedded zeros,
 * broken sequences, or a limit that falls inside a character.
 */
#include "core/text_helpers.h"

#include <gtest/gtest.h>

TEST(WideText, EmptyZerosAndInvalidBytes) {
    EXPECT_TRUE(from_utf8("").empty());
    EXPECT_TRUE(to_utf8(L"").empty());
    // The length is given because a string built from the bare literal would end at the zero and
    // hide a conversion that stops there.
    EXPECT_EQ(from_utf8(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(to_utf8(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(from_utf8("\xC3"), std::wstring(1, wchar_t(0xFFFD)));
    EXPECT_EQ(to_utf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD") << "an unpaired surrogate";
}

TEST(WideText, RoundTripsEveryPlane) {
    const std::string text = "Grüße Привет 日本 \xF0\x9F\x93\xA7 mail";
    std::wstring wide = from_utf8(text);
    EXPECT_EQ(to_utf8(wide), text);
    // A round trip alone would also pass if both directions made the same mistake; this pins the
    // decoding, as ü is two bytes in UTF-8 but one wide unit at index 2.
    EXPECT_EQ(wide[2], L'\u00FC');
}

TEST(LowerCopy, OnlyAsciiLettersChange) {
    // The literal is split because B and C are hex digits and would otherwise be read as part of
    // the escape.
    EXPECT_EQ(lower_copy("\xC3\x84" "BC"), "\xC3\x84" "bc");
    EXPECT_EQ(lower_copy("Alice@Example.COM [Z]"), "alice@example.com [z]");
}

TEST(StartsWithNocase, AsciiLettersInEitherCase) {
    EXPECT_TRUE(starts_with_nocase("HTTPS://x", "https:"));
    EXPECT_TRUE(starts_with_nocase("https:", "https:"));
    EXPECT_FALSE(starts_with_nocase("http://x", "https:"));
    EXPECT_FALSE(starts_with_nocase("http", "https:"));
    EXPECT_TRUE(starts_with_nocase("", ""));
}

TEST(TrimText, CLocaleWhiteSpace) {
    EXPECT_EQ(trim_text(" \t\r\n\v\f"), "");
    EXPECT_EQ(trim_text("\t a b \r\n"), "a b");
    EXPECT_EQ(trim_text("x"), "x");
}

// The three trims differ only in which bytes count as blank at the ends.
TEST(TrimText, EachTrimKeepsWhatItDoesNotName) {
    struct Case {
        const char* in;
        const char* text;    // trim_text: every C-locale white space
        const char* blanks;  // trim_blanks: blank, tab, CR, LF
        const char* spaces;  // trim_spaces_tabs: blank and tab
    };
    // In the CR LF row trim_spaces_tabs stops at the outer line breaks, so the blanks next to the
    // a stay too.
    const Case cases[] = {
        {"", "", "", ""},
        {" \t ", "", "", ""},
        {"\t a b \t", "a b", "a b", "a b"},
        {"\r\n a \r\n", "a", "a", "\r\n a \r\n"},
        {"\v a \f", "a", "\v a \f", "\v a \f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_text(c.in), c.text) << c.in;
        EXPECT_EQ(trim_blanks(c.in), c.blanks) << c.in;
        EXPECT_EQ(trim_spaces_tabs(c.in), c.spaces) << c.in;
    }
}

TEST(SameUser, AsciiCaseOnly) {
    EXPECT_TRUE(same_user("Alice@Example.COM", "alice@example.com"));
    EXPECT_TRUE(same_user("", ""));
    EXPECT_FALSE(same_user("alice@example.com", "alice@example.co"));
    EXPECT_FALSE(same_user("\xC3\x84@x", "\xC3\xA4@x")) << "only A to Z fold";
    EXPECT_FALSE(same_user("a@x", "a@x "));
}

TEST(IsDigit, AsciiDigitsOnly) {
    for (char c : std::string("0123456789")) EXPECT_TRUE(is_digit(c)) << c;
    // '/' and ':' are the ASCII neighbours of '0' and '9', and \xD9 is negative where char is
    // signed.
    for (char c : std::string("/:a \xD9")) EXPECT_FALSE(is_digit(c)) << c;
}

TEST(CapUtf8, CutsOnCharacterBoundaryAndRepairs) {
    const std::string exact(200000, 'a');
    EXPECT_EQ(cap_utf8(exact), exact);
    // 199999 + 2 bytes is one over the limit of 200000; half a character may not stay, so the
    // result is a byte shorter than the limit.
    EXPECT_EQ(cap_utf8(std::string(199999, 'a') + "\xC3\xA9").size(), 199999u);
    EXPECT_EQ(cap_utf8(std::string(200001, 'a')).size(), 200000u);
    std::string three = std::string(199998, 'a') + "\xE2\x82\xAC" + "tail";
    EXPECT_EQ(cap_utf8(three), std::string(199998, 'a'));
    EXPECT_EQ(cap_utf8("caf\xE9"), "caf\xC3\xA9") << "text in another charset comes back as UTF-8";
    // Latin-1 bytes double in size once converted; the cut applies after the repair.
    std::string cut = cap_utf8(std::string(150000, '\xE9'));
    // 150000 bytes become 300000 after conversion, and the limit falls between two characters, so
    // the full 200000 remain.
    EXPECT_EQ(cut.size(), 200000u);
    EXPECT_EQ(cut.substr(0, 2), "\xC3\xA9");
}

TEST(CutUtf8, NeverSplitsACharacter) {
    struct Case {
        const char* text;
        size_t max;
        const char* cut;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"a\xc3\xa9", 2, "a"},                   // the cut would fall inside the two-byte character
        {"a\xc3\xa9z", 3, "a\xc3\xa9"},
        {"\xf0\x9f\x98\x80x", 3, ""},            // inside a four-byte character at the start
        {"\xf0\x9f\x98\x80x", 4, "\xf0\x9f\x98\x80"},
        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_utf8(c.text, c.max), c.cut) << c.text << " " << c.max;
}
