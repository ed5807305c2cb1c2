// Colour and shape rules of the owner-drawn buttons: face and edge colours by state, the caption
// colour, the accent colour of each icon, the glyph colour, the corner radius, and which icon or
// special glyph each control shows. Pure functions of a palette; safe on any thread.
#pragma once

#include "core/theme_palettes.h"
#include "ui/ui_rect.h"

#include <cstdint>

// State of one button as its painter sees it.
struct ButtonState {
    bool disabled = false;
    bool pressed = false;
    bool hot = false;       // mouse over it (only counts when neither pressed nor disabled)
    bool selected = false;  // stands for the box, mode or tab in force
};

// Fill and the two edge pens of a button's rounded face.
struct ButtonColours {
    uint32_t face = 0;
    uint32_t outer_pen = 0;  // 1.4 px, opaque
    uint32_t inner_pen = 0;  // 1 px, alpha 180
};

// Face and pens for a state; connect_ready tints the "Connect" button green (not while pressed).
ButtonColours button_colours(const ThemePalette& pal, const ButtonState& st, bool connect_ready);

// Caption colour: [6] disabled, [7] hot or (selected on a dark theme), else [5].
uint32_t button_text_colour(const ThemePalette& pal, const ButtonState& st);

// Accent colour of an icon id; on the light theme mixed toward rgb(36, 24, 8) by 80. Ids without
// an accent take palette [5] (mixed the same way on the light theme).
uint32_t accent_colour(const ThemePalette& pal, int icon_id);

// Glyph colour: palette [6] when disabled, else the accent, mixed toward white by 70 when hot.
uint32_t glyph_colour(const ThemePalette& pal, int icon_id, bool disabled, bool hot);

// Corner radius: 8 px scaled, at most half the height and half the width, at least 4.
int button_corner_radius(int width, int height, int dpi);

// Icon id (vector icon set) of a control, 0 when it has none. main_id::archive_letter shows its icon only while its
// caption is empty; the caller checks that.
int button_icon_for(int control_id);

// Special glyphs drawn instead of icon and caption.
enum class SpecialGlyph { none, gear, refresh, person };
SpecialGlyph button_special_glyph(int control_id);
// The icon id whose accent colours a special glyph (10 gear, 9 refresh, 5 person).
int special_glyph_accent(SpecialGlyph g);

// What the main window's selection rule reads.
struct MainSelection {
    bool compose_mode = false;
    bool skrit_mode = false;
    int current_box = 0;  // 0 inbox, 1 held, 2 trash, 3 sent, 4 drafts, 5 archive, 6 folder
    bool shelves_open = false;
};
// Whether a control of the main window stands for the state now in force.
bool main_button_selected(int control_id, const MainSelection& s);

// Selection state of the popup windows' tab-like buttons. Each popup writes its own fields while
// it is open (UI thread only); a closed popup leaves them as they are and its buttons are gone.
struct PopupSelection {
    bool settings_background_shown = false;  // settings_id::background
    bool run_on_startup = false;             // settings_id::startup
    bool framing_fit = false;                // framing_id::fit "Fit" / framing_id::fill "Fill"
    bool picker_skrit = false;               // people_id::emails_tab "Emails" / people_id::skrits_tab "Skrits"
    bool contacts_skrit = false;             // contacts_id::emails_tab / contacts_id::skrits_tab
    bool rules_skrit = false;                // rules_id::email_kind / rules_id::skrit_kind
};
// Whether a control of a popup window stands for the state now in force.
bool popup_button_selected(int control_id, const PopupSelection& s);
