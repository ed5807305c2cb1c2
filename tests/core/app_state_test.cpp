#include "core/app_state.h"
#include "core/theme_palettes.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(AppState, StartValuesAreThoseOfANewInstallation) {
    EXPECT_EQ(imap_port, 993);
    EXPECT_EQ(smtp_port, 465);
    EXPECT_TRUE(tls);
    EXPECT_EQ(page_n, 100);
    EXPECT_EQ(next_invoice, 1u);
    EXPECT_TRUE(shelves_open);
    EXPECT_EQ(active_account, -1);
    EXPECT_EQ(reply, "This inbox asks for a payment before a new email is read.");
    EXPECT_FALSE(auto_reply);
    EXPECT_EQ(theme, 0);
}

TEST(ThemePalettes, TableRowsAndStartPalette) {
    // Row 0 is in force before anything is loaded, and it is dark.
    EXPECT_EQ(std::memcmp(&current_theme, &theme_table[0], sizeof(ThemePalette)), 0);
    EXPECT_FALSE(current_theme.light());
    // Colours are stored as COLORREF: #120C1C becomes 0x1C0C12.
    EXPECT_EQ(theme_table[0][0], 0x1C0C12u);
    EXPECT_EQ(theme_table[6][1], 0x165478u);
    // Parchment is the one light theme, with dark main text.
    for (int i = 0; i < kThemeCount; ++i) EXPECT_EQ(theme_table[i].light(), i == 4) << i;
    EXPECT_EQ(theme_table[4][5], 0x102030u);
    EXPECT_STREQ(theme_names[4], L"Parchment");
    EXPECT_STREQ(theme_names[6], L"Blue-gold");
    EXPECT_EQ(clamp_theme_index(6), 6);
    EXPECT_EQ(clamp_theme_index(7), 0);
    EXPECT_EQ(clamp_theme_index(-1), 0);
}
