/*
 * Compares the portable UTF-8 check and the EUC-JP decoding with what Windows itself does, on the
 * shared case table and on generated byte strings.
 */
#include "core/charset.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

// Defined in charset_test.cpp, so both files must be linked into the same test program.
extern const std::pair<const char*, bool> kUtf8Cases[];
extern const size_t kUtf8CaseCount;

namespace {

bool windows_says_valid(const std::string& s) {
    // The Win32 call fails for a length of 0, though empty text is valid.
    if (s.empty()) return true;
    // A result of 0 also means a buffer that is too small. UTF-8 gives at most one UTF-16 unit per
    // byte, so 256 units are plenty for the short cases.
    wchar_t buf[256];
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), buf, 256) > 0;
}

}  // namespace

// The program's UTF-8 test stands for MultiByteToWideChar with MB_ERR_INVALID_CHARS; both must agree.
TEST(Utf8Check, AgreesWithStrictWin32Conversion) {
    for (size_t i = 0; i < kUtf8CaseCount; ++i)
        EXPECT_EQ(is_valid_utf8(kUtf8Cases[i].first), windows_says_valid(kUtf8Cases[i].first)) << "case " << i;
    uint32_t seed = 7;
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        // One to nine bytes, enough for a whole four-byte sequence with others around it.
        for (int i = 0; i < 1 + round % 9; ++i) {
            seed = seed * 1664525 + 1013904223;
            // bias towards the bytes where the rules are subtle
            static const unsigned char picks[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                                  0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
            s += static_cast<char>(picks[(seed >> 16) % sizeof picks]);
        }
        ASSERT_EQ(is_valid_utf8(s), windows_says_valid(s)) << "round " << round;
    }
}

TEST(CharsetConversion, EucJpReadsThroughTheCodePageWindowsConverts) {
    EXPECT_FALSE(IsValidCodePage(51932)) << "if this ever passes, 51932 could be used directly";
    // The charset table's number for EUC-JP is 20932, so the decoding below needs this page to be
    // present.
    ASSERT_TRUE(IsValidCodePage(20932));
    // "日本" in EUC-JP
    EXPECT_EQ(to_utf8_from_charset("EUC-JP", "\xC6\xFC\xCB\xDC"), "\xE6\x97\xA5\xE6\x9C\xAC");
}
