// The seven colour themes: their palettes, names and the palette in force. The data lives here;
// applying a theme to the windows belongs to the main window. current_theme is written on the UI
// thread only (load_state before any window exists, then the theme chooser) and read by every painter.
#pragma once

#include <cstddef>
#include <cstdint>

// Thirteen 32-bit words: words 0 to 11 are colours as Win32 COLORREF (0x00BBGGRR), word 12 the light
// flag (1 light, 0 dark). Roles: 0/1 window background gradient (top, bottom), 2 control faces,
// 3 reading pane and letter page, 4 borders, 5 main text, 6 secondary text, 7 accent, 8/9 header band
// gradient (top, bottom), 10 window frame, 11 header title text.
struct ThemePalette {
    uint32_t word[13];
    constexpr uint32_t operator[](size_t n) const { return word[n]; }
    constexpr bool light() const { return word[12] == 1; }
};

inline constexpr int kThemeCount = 7;

extern const ThemePalette theme_table[kThemeCount];
// Display names in table order: "Purple", "Blue", "Green", "Rose", "Parchment", "Black-gold", "Blue-gold".
extern const wchar_t* const theme_names[kThemeCount];
// The palette in use; row 0 ("Purple") until load_state copies the stored theme's row.
extern ThemePalette current_theme;

// The theme index as stored, clamped: anything outside 0 to 6 reads as 0.
inline int clamp_theme_index(int index) { return index < 0 || index >= kThemeCount ? 0 : index; }
