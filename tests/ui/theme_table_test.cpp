// The seven palettes as the themes window lists them, written here as #RRGGBB the way people read
// them, against the COLORREF words (0x00BBGGRR) the painters use.
#include "core/theme_palettes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The twelve colours stand in the order of the words in theme_table, and light matches the word
// after them, at index 12.
struct Row {
    const wchar_t* name;
    const char* colours[12];
    int light;
};

const Row kRows[7] = {
    {L"Purple", {"120C1C", "301852", "2A1E40", "1C142A", "966EBE", "F4ECD6", "B0A4BA", "D4A840", "582A8C", "1C0E3A",
                 "241040", "F4ECD6"}, 0},
    {L"Blue", {"081028", "12346E", "102044", "0A1630", "5A96D2", "E8F0F8", "96B0C8", "78BAE6", "184EA0", "081C48",
               "0C2454", "E8F0F8"}, 0},
    {L"Green", {"061810", "0E482C", "0C281C", "081C12", "50AA6E", "E6F4E8", "8CB49A", "78C88C", "10643C", "06281A",
                "08301E", "E6F4E8"}, 0},
    {L"Rose", {"240A18", "6E1C40", "3A1224", "200C16", "C8648C", "FFECF2", "BE8CA0", "E68CAA", "962A56", "401028",
               "48122A", "FFECF2"}, 0},
    {L"Parchment", {"F4E8CE", "D6B070", "FFF8E8", "FFFCF4", "A67C40", "302010", "6E4E2C", "8C581C", "E8C482",
                    "B07C3A", "C49656", "2A1C0C"}, 1},
    {L"Black-gold", {"000000", "080808", "0E0E0E", "060606", "C9A230", "F4E8C4", "BAA46E", "E8C44A", "000000",
                     "0C0A04", "000000", "F4E8C4"}, 0},
    {L"Blue-gold", {"08102A", "785416", "101C3A", "0A1224", "B48C30", "F4ECD6", "B0A48C", "D4A840", "143078",
                    "966E1C", "102048", "F4ECD6"}, 0},
};

// Swaps the red and blue bytes and leaves green in place. "120C1C" is read as 0x120C1C; 1C moves
// up to bits 16-23, 0C stays, 12 moves down, which gives 0x1C0C12.
uint32_t colorref(const char* rrggbb) {
    unsigned v = std::stoul(rrggbb, nullptr, 16);
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

}  // namespace

TEST(ThemeTable, SevenPalettesInTableOrder) {
    // Both tables are walked with the same index, so the rows of kRows must keep the order of
    // theme_names, and kRows needs a row for each index below kThemeCount.
    for (int t = 0; t < kThemeCount; ++t) {
        EXPECT_EQ(std::wstring(theme_names[t]), kRows[t].name);
        for (int n = 0; n < 12; ++n)
            EXPECT_EQ(theme_table[t][n], colorref(kRows[t].colours[n])) << "theme " << t << " word " << n;
        EXPECT_EQ(theme_table[t][12], static_cast<uint32_t>(kRows[t].light)) << "theme " << t;
    }
}

TEST(ThemeTable, IndexOutsideTheTableSelectsPurple) {
    for (int i : {0, 1, 4, 6}) EXPECT_EQ(clamp_theme_index(i), i);
    // An index out of range falls back to 0, not to the nearest valid one: 7 gives 0, not 6.
    // INT32_MIN covers the lowest possible value.
    for (int i : {7, 8, 100, -1, -7, INT32_MIN}) EXPECT_EQ(clamp_theme_index(i), 0) << i;
}
