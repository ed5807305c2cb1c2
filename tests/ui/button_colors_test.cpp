/*
 * Pins down the colour rules for buttons and the tables that map control ids to icons, glyphs and
 * selected states. Face colours are compared with fixed numbers; pens and tints are mostly rebuilt
 * with colour_mix from the face, so the mixing test at the top supports the later ones. The
 * functions get the palette and the state as arguments, which lets one dark and one light theme
 * row stand for the two sets of rules without switching the current theme.
 */
#include "ui/button_colors.h"

#include <gtest/gtest.h>

namespace {

// #RRGGBB as the COLORREF the palettes store.
constexpr uint32_t hex(uint32_t rrggbb) { return colour_rgb(rrggbb >> 16, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

// "Purple" (dark) and "Parchment" (light) rows of the theme table.
const ThemePalette& kPurple = theme_table[0];
// The references point into the table itself, so moving its rows would change which theme is
// tested here.
const ThemePalette& kParchment = theme_table[4];

}  // namespace

TEST(ButtonColours, MixTruncatesTowardZeroInBothDirections) {
    // 42 + 213*32/255 = 68.7 -> 68; 42 - 24*50/255 = 37.3 -> 38 (toward zero, not floor)
    EXPECT_EQ(colour_mix(colour_rgb(42, 30, 64), kColourWhite, 32), colour_rgb(68, 58, 87));
    // The weight counts in 255ths and each channel is mixed on its own: green is 30 - 18*50/255,
    // where 3.5 is cut to 3, giving 27.
    EXPECT_EQ(colour_mix(colour_rgb(42, 30, 64), colour_rgb(18, 12, 28), 50), colour_rgb(38, 27, 57));
    EXPECT_EQ(colour_mix(colour_rgb(1, 2, 3), colour_rgb(200, 100, 0), 0), colour_rgb(1, 2, 3));
    // Weight 255 reaches the second colour exactly, just as weight 0 keeps the first.
    EXPECT_EQ(colour_mix(colour_rgb(1, 2, 3), colour_rgb(200, 100, 0), 255), colour_rgb(200, 100, 0));
}

TEST(ButtonColours, FaceByStateOnDarkAndLightThemes) {
    struct Case {
        const char* name;
        const ThemePalette* pal;
        // The initialisers below run in the order disabled, pressed, hot, selected. Extra flags
        // are set on purpose in some rows to show precedence: disabled wins over hot and selected,
        // and so does pressed.
        ButtonState st;
        uint32_t face;
    };
    const Case cases[] = {
        // [2] #2A1E40 toward white by 32
        {"dark normal", &kPurple, {}, colour_rgb(68, 58, 87)},
        // toward [0] #120C1C by 50
        {"dark disabled", &kPurple, {true, false, true, true}, colour_rgb(38, 27, 57)},
        // toward black by 64
        {"dark pressed", &kPurple, {false, true, true, true}, colour_rgb(32, 23, 48)},
        // toward [7] #D4A840 by 110
        {"dark selected", &kPurple, {false, false, false, true}, colour_rgb(115, 89, 64)},
        // toward [7] by 40
        {"dark hot", &kPurple, {false, false, true, false}, colour_rgb(68, 51, 64)},
        // [2] #FFF8E8 toward white by 18
        {"light normal", &kParchment, {}, colour_rgb(255, 248, 233)},
        // toward black by 36
        {"light pressed", &kParchment, {false, true, false, false}, colour_rgb(219, 213, 200)},
        // toward [7] #8C581C by 70
        {"light selected", &kParchment, {false, false, false, true}, colour_rgb(224, 205, 176)},
    };
    // The ready flag stays false so that no green tint mixes in. Example for the dark selected
    // row: red is 42 + 170*110/255 = 115, while blue stays 64 because both colours have 0x40
    // there.
    for (const auto& c : cases) EXPECT_EQ(button_colours(*c.pal, c.st, false).face, c.face) << c.name;
}

TEST(ButtonColours, EdgesFollowState) {
    ButtonState normal;
    auto n = button_colours(kPurple, normal, false);
    // A raised button has a light outer and a dark inner line; the pressed case below swaps the
    // two with the same weights. Both are derived from the final face, so they follow each theme
    // and state.
    EXPECT_EQ(n.outer_pen, colour_mix(n.face, kColourWhite, 120));
    EXPECT_EQ(n.inner_pen, colour_mix(n.face, kColourBlack, 150));

    ButtonState pressed{false, true, false, false};
    // Ready is true here, yet the pens hold no green: pressing overrides the tint for the edges as
    // well as for the face.
    auto p = button_colours(kPurple, pressed, true);
    EXPECT_EQ(p.outer_pen, colour_mix(p.face, kColourBlack, 150));
    EXPECT_EQ(p.inner_pen, colour_mix(p.face, kColourWhite, 120));

    ButtonState disabled{true, false, false, false};
    auto d = button_colours(kParchment, disabled, false);
    // A disabled edge is mixed twice: first toward white or black, then 140/255 of the way back to
    // the face, which leaves only a faint line.
    EXPECT_EQ(d.outer_pen, colour_mix(colour_mix(d.face, kColourWhite, 70), d.face, 140));
    EXPECT_EQ(d.inner_pen, colour_mix(colour_mix(d.face, kColourBlack, 80), d.face, 140));
}

TEST(ButtonColours, ReadyConnectButtonIsTintedGreenExceptWhilePressed) {
    ButtonState normal;
    auto plain = button_colours(kPurple, normal, false);
    auto ready = button_colours(kPurple, normal, true);
    // The face moves toward green by 72 on the dark theme and by 55 on the light one. The outer
    // pen is first worked out as for a normal button, but from the tinted face, and only then
    // moved toward pale green.
    EXPECT_EQ(ready.face, colour_mix(plain.face, colour_rgb(36, 168, 86), 72));
    EXPECT_EQ(ready.outer_pen,
              colour_mix(colour_mix(ready.face, kColourWhite, 120), colour_rgb(170, 235, 185), 90));
    auto light_ready = button_colours(kParchment, normal, true);
    EXPECT_EQ(light_ready.face, colour_mix(button_colours(kParchment, normal, false).face, colour_rgb(36, 168, 86), 55));

    ButtonState pressed{false, true, false, false};
    EXPECT_EQ(button_colours(kPurple, pressed, true).face, button_colours(kPurple, pressed, false).face);
}

TEST(ButtonColours, CaptionColour) {
    // Palette entry 5 is the ordinary caption, 6 the disabled one and 7 the highlight. Being
    // selected changes the caption only on the dark theme, whereas hovering changes it on both.
    EXPECT_EQ(button_text_colour(kPurple, {true, false, true, true}), kPurple[6]);  // disabled ignores hover
    EXPECT_EQ(button_text_colour(kPurple, {false, false, true, false}), kPurple[7]);
    EXPECT_EQ(button_text_colour(kPurple, {false, false, false, true}), kPurple[7]);
    EXPECT_EQ(button_text_colour(kParchment, {false, false, false, true}), kParchment[5]);  // light: face only
    EXPECT_EQ(button_text_colour(kParchment, {false, false, true, false}), kParchment[7]);
    EXPECT_EQ(button_text_colour(kPurple, {}), kPurple[5]);
}

TEST(ButtonColours, AccentAndGlyphColours) {
    EXPECT_EQ(accent_colour(kPurple, 12), hex(0xE8608C));
    EXPECT_EQ(accent_colour(kParchment, 12), hex(0xAB4A63));
    EXPECT_EQ(accent_colour(kPurple, 3), accent_colour(kPurple, 20));
    EXPECT_EQ(accent_colour(kPurple, 9), hex(0x60B0F0));
    EXPECT_EQ(accent_colour(kPurple, 24), kPurple[5]);  // no accent of its own
    // Icon 24 falls back to the caption colour; on the light theme that is also darkened by 80/255
    // toward a deep brown.
    EXPECT_EQ(accent_colour(kParchment, 24), colour_mix(kParchment[5], colour_rgb(36, 24, 8), 80));

    // The third argument means disabled and beats the fourth, which lightens the accent by 70/255
    // toward white.
    EXPECT_EQ(glyph_colour(kPurple, 1, true, true), kPurple[6]);
    EXPECT_EQ(glyph_colour(kPurple, 1, false, false), hex(0x4E9AEC));
    EXPECT_EQ(glyph_colour(kPurple, 1, false, true), colour_mix(hex(0x4E9AEC), kColourWhite, 70));
}

TEST(ButtonColours, CornerRadius) {
    // The numbers fit 8 px at 96 dpi, scaled, but no more than half the shorter side and no less
    // than 4. At 144 dpi a height of 48 gives 12, while a height of 20 limits it to 10.
    struct { int w, h, dpi, r; } cases[] = {
        {40, 6, 96, 4}, {40, 32, 96, 8}, {6, 40, 96, 4}, {12, 40, 96, 6}, {100, 48, 144, 12}, {100, 20, 144, 10},
        {200, 64, 192, 16},
    };
    for (auto c : cases) EXPECT_EQ(button_corner_radius(c.w, c.h, c.dpi), c.r) << c.w << "x" << c.h << "@" << c.dpi;
}

TEST(ButtonColours, IconsAndGlyphsOfControls) {
    // Several ids may share an icon, and 0 means none. Id 1003 has no icon here but gets the gear
    // from button_special_glyph, so the two lookups complement each other.
    struct { int id, icon; } icons[] = {{1004, 1}, {1026, 2}, {1017, 3}, {1033, 4}, {1019, 5}, {1038, 6},
                                        {1040, 6}, {1041, 7}, {1042, 8}, {1043, 12}, {1024, 13}, {1025, 14},
                                        {1032, 16}, {1023, 17}, {1044, 18}, {1045, 19}, {1046, 20}, {1005, 21},
                                        {1039, 22}, {1047, 22}, {1048, 23}, {1049, 24}, {1055, 25}, {1056, 25},
                                        {2219, 25}, {1051, 26}, {1050, 0}, {1001, 0}, {1058, 0}, {1003, 0}};
    for (auto c : icons) EXPECT_EQ(button_icon_for(c.id), c.icon) << c.id;
    EXPECT_EQ(button_special_glyph(1003), SpecialGlyph::gear);
    EXPECT_EQ(button_special_glyph(1015), SpecialGlyph::refresh);
    EXPECT_EQ(button_special_glyph(1037), SpecialGlyph::refresh);
    EXPECT_EQ(button_special_glyph(2210), SpecialGlyph::person);
    EXPECT_EQ(button_special_glyph(1004), SpecialGlyph::none);
}

TEST(ButtonColours, SelectedButtonsOfTheMainWindow) {
    MainSelection inbox;
    EXPECT_TRUE(main_button_selected(1004, inbox));
    EXPECT_TRUE(main_button_selected(1024, inbox));
    EXPECT_FALSE(main_button_selected(1025, inbox));
    EXPECT_FALSE(main_button_selected(1032, inbox));

    // Box is still 1, but the second flag takes the selection from 1004 to 1005; the last flag
    // moves it from 1024 to 1025.
    MainSelection held{false, true, 1, true};
    EXPECT_TRUE(main_button_selected(1005, held));
    EXPECT_TRUE(main_button_selected(1052, held));
    EXPECT_TRUE(main_button_selected(1025, held));
    EXPECT_FALSE(main_button_selected(1004, held));

    // The Compose tab hides the boxes: only Compose (and Drafts in box 4) stand selected.
    MainSelection compose{true, false, 4, true};
    EXPECT_TRUE(main_button_selected(1032, compose));
    EXPECT_TRUE(main_button_selected(1033, compose));
    EXPECT_FALSE(main_button_selected(1052, compose));
    // Box 4 alone is not enough for 1033: the Compose flag must be set too.
    EXPECT_FALSE(main_button_selected(1033, MainSelection{false, false, 4, false}));
    for (int box : {2, 3, 5})
        EXPECT_TRUE(main_button_selected(box == 2 ? 1017 : box == 3 ? 1026 : 1050, MainSelection{false, false, box, false}));

    PopupSelection pop;
    // One flag drives two pairs of buttons: 2141 and 2222 stand selected, their opposites 2142 and
    // 2223 do not. An id that belongs to the main window, such as 1004, is never selected here.
    pop.framing_fit = true;
    EXPECT_TRUE(popup_button_selected(2141, pop));
    EXPECT_FALSE(popup_button_selected(2142, pop));
    EXPECT_TRUE(popup_button_selected(2222, pop));
    EXPECT_FALSE(popup_button_selected(2223, pop));
    EXPECT_FALSE(popup_button_selected(2137, pop));
    EXPECT_FALSE(popup_button_selected(1004, pop));
}
