// Stand-ins for the state store's settings and palette table until those land;
// replaced by the real headers at the next merge.
#pragma once

#include "core/text_helpers.h"
#include "ui/ui_globals.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

using ThemePalette = std::array<uint32_t, 13>;
inline const ThemePalette theme_table[7] = {
    ThemePalette{0x1C0C12, 0x521830, 0x401E2A, 0x2A141C, 0xBE6E96, 0xD6ECF4, 0xBAA4B0, 0x40A8D4, 0x8C2A58, 0x3A0E1C,
                 0x401024, 0xD6ECF4, 0},
    ThemePalette{0x281008, 0x6E3412, 0x442010, 0x30160A, 0xD2965A, 0xF8F0E8, 0xC8B096, 0xE6BA78, 0xA04E18, 0x481C08,
                 0x54240C, 0xF8F0E8, 0},
    ThemePalette{0x101806, 0x2C480E, 0x1C280C, 0x121C08, 0x6EAA50, 0xE8F4E6, 0x9AB48C, 0x8CC878, 0x3C6410, 0x1A2806,
                 0x1E3008, 0xE8F4E6, 0},
    ThemePalette{0x180A24, 0x401C6E, 0x24123A, 0x160C20, 0x8C64C8, 0xF2ECFF, 0xA08CBE, 0xAA8CE6, 0x562A96, 0x281040,
                 0x2A1248, 0xF2ECFF, 0},
    ThemePalette{0xCEE8F4, 0x70B0D6, 0xE8F8FF, 0xF4FCFF, 0x407CA6, 0x102030, 0x2C4E6E, 0x1C588C, 0x82C4E8, 0x3A7CB0,
                 0x5696C4, 0x0C1C2A, 1},
    ThemePalette{0x000000, 0x080808, 0x0E0E0E, 0x060606, 0x30A2C9, 0xC4E8F4, 0x6EA4BA, 0x4AC4E8, 0x000000, 0x040A0C,
                 0x000000, 0xC4E8F4, 0},
    ThemePalette{0x2A1008, 0x165478, 0x3A1C10, 0x24120A, 0x308CB4, 0xD6ECF4, 0x8CA4B0, 0x40A8D4, 0x783014, 0x1C6E96,
                 0x482010, 0xD6ECF4, 0},
};
inline const wchar_t* const theme_names[7] = {L"Purple", L"Blue", L"Green", L"Rose", L"Parchment", L"Black-gold",
                                              L"Blue-gold"};
inline ThemePalette current_theme = theme_table[0];
inline int theme = 0;

inline std::recursive_mutex state_mutex;
inline bool win_saved = false, win_max = false;
inline int win_x = 0, win_y = 0, win_w = 0, win_h = 0;
inline int list_w = 0;
inline int page_n = 100;
inline std::string imap_host, user;
inline void load_state() {}
inline void save_state() {}
