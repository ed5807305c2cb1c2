/*
 * Works out the colours, icons, corner radius and selected state of owner-drawn buttons from its
 * arguments alone; nothing is drawn or remembered. For a button's face, button_colours takes the
 * base colour of the state, tints it if asked, and derives both edge pens from the result. For a
 * glyph, button_icon_for or special_glyph_accent gives an icon id, and accent_colour turns that id
 * into a colour. Ids that a lookup does not know fall to its default, so a new control without an
 * entry gets no icon and never looks selected.
 */
#include "ui/button_colors.h"

#include "ui/contacts_window_ids.h"
#include "ui/framing_window_ids.h"
#include "ui/main_window_ids.h"
#include "ui/people_picker_ids.h"
#include "ui/rules_window_ids.h"
#include "ui/settings_window_ids.h"
#include "ui/write_window_ids.h"

#include <algorithm>

namespace {

bool is_light(const ThemePalette& pal) { return pal.light(); }

constexpr uint32_t kConnectGreen = colour_rgb(36, 168, 86);
constexpr uint32_t kConnectGleam = colour_rgb(170, 235, 185);
constexpr uint32_t kLightInk = colour_rgb(36, 24, 8);

// The order of the tests is the precedence: disabled, pressed, selected, then hot. A selected
// button under the mouse therefore keeps its selected face, and moving a test changes which state
// wins.
uint32_t untinted_face(const ThemePalette& pal, const ButtonState& st) {
    bool light = is_light(pal);
    if (st.disabled) return colour_mix(pal[2], pal[0], 50);
    if (st.pressed) return colour_mix(pal[2], kColourBlack, light ? 36 : 64);
    if (st.selected) return colour_mix(pal[2], pal[7], light ? 70 : 110);
    if (st.hot) return colour_mix(pal[2], pal[7], 40);
    return colour_mix(pal[2], kColourWhite, light ? 18 : 32);
}

}  // namespace

ButtonColours button_colours(const ThemePalette& pal, const ButtonState& st, bool connect_ready) {
    bool light = is_light(pal);
    // Only pressing switches the green off; hot, selected and disabled faces still take it.
    bool tinted = connect_ready && !st.pressed;
    uint32_t f = untinted_face(pal, st);
    if (tinted) f = colour_mix(f, kConnectGreen, light ? 55 : 72);
    // Both edge colours start from the face after tinting, so they follow the green as well.
    uint32_t shade = colour_mix(f, kColourBlack, light ? 80 : 150);
    uint32_t gleam = colour_mix(f, kColourWhite, light ? 70 : 120);
    if (tinted) gleam = colour_mix(gleam, kConnectGleam, 90);

    ButtonColours c;
    c.face = f;
    // A raised button has the light pen outside and the dark one inside. Pressing swaps the two,
    // which makes the face look sunk. Disabled keeps the raised order but pulls both pens toward
    // the face, so the edge fades.
    if (st.pressed) {
        // pressed is never tinted, so the plain gleam is the untinted one
        c.outer_pen = shade;
        c.inner_pen = colour_mix(f, kColourWhite, light ? 70 : 120);
    } else if (st.disabled) {
        c.outer_pen = colour_mix(gleam, f, 140);
        c.inner_pen = colour_mix(shade, f, 140);
    } else {
        c.outer_pen = gleam;
        c.inner_pen = shade;
    }
    return c;
}

uint32_t button_text_colour(const ThemePalette& pal, const ButtonState& st) {
    if (st.disabled) return pal[6];
    // Pressing cancels the hot colour, but a pressed button that is also selected still gets [7]
    // on a dark theme. On the light theme a selected button changes its caption only while hot.
    bool hot = st.hot && !st.pressed;
    if (hot || (st.selected && !is_light(pal))) return pal[7];
    return pal[5];
}

uint32_t accent_colour(const ThemePalette& pal, int icon_id) {
    uint32_t c;
    switch (icon_id) {
    case 1: c = colour_rgb(0x4E, 0x9A, 0xEC); break;
    case 2: c = colour_rgb(0x3A, 0xBE, 0x6C); break;
    case 3: case 7: case 20: c = colour_rgb(0xE0, 0x4E, 0x4E); break;
    case 4: c = colour_rgb(0xE4, 0xB8, 0x2A); break;
    case 5: c = colour_rgb(0xB0, 0x70, 0xE0); break;
    case 6: c = colour_rgb(0x34, 0xB8, 0xC4); break;
    case 8: c = colour_rgb(0xEC, 0x8E, 0x2E); break;
    case 9: case 11: c = colour_rgb(0x60, 0xB0, 0xF0); break;
    case 10: c = colour_rgb(0x8E, 0xA6, 0xE6); break;
    case 12: c = colour_rgb(0xE8, 0x60, 0x8C); break;
    case 13: c = colour_rgb(0xEC, 0xCE, 0x54); break;
    case 14: c = colour_rgb(0xE8, 0xB8, 0x2A); break;
    case 16: c = colour_rgb(0xC4, 0xCC, 0xD6); break;
    case 17: c = colour_rgb(0x78, 0xBA, 0xE0); break;
    case 18: c = colour_rgb(0xA8, 0xC4, 0xDC); break;
    case 19: c = colour_rgb(0xEC, 0xC4, 0x48); break;
    case 21: c = colour_rgb(0xFF, 0x94, 0x18); break;
    case 22: c = colour_rgb(0x7E, 0xD6, 0x7E); break;
    case 25: c = colour_rgb(0x78, 0xB0, 0xE6); break;
    case 26: c = colour_rgb(0x76, 0x2E, 0xAC); break;
    // Ids 15, 23 and 24 have no case. button_icon_for hands out 23 and 24 for held_respond and
    // reply_letter, so those two icons start from the caption colour [5].
    default: c = pal[5]; break;
    }
    return is_light(pal) ? colour_mix(c, kLightInk, 80) : c;
}

uint32_t glyph_colour(const ThemePalette& pal, int icon_id, bool disabled, bool hot) {
    if (disabled) return pal[6];
    uint32_t c = accent_colour(pal, icon_id);
    // The lightening comes after the light theme's darkening inside accent_colour, so a hot glyph
    // there is first mixed toward the dark ink and then toward white.
    return hot ? colour_mix(c, kColourWhite, 70) : c;
}

int button_corner_radius(int width, int height, int dpi) {
    int r = scale_px(8, dpi);
    r = std::min(r, height / 2);
    r = std::min(r, width / 2);
    // The floor is applied last and so wins over the half-size limits: a 100 x 6 button is cut to
    // 3 by its height and still returns 4.
    return std::max(r, 4);
}

// Controls of the main and the writing window share this one switch, so their ids must differ; two
// equal case labels would not compile.
int button_icon_for(int control_id) {
    switch (control_id) {
    case main_id::inbox: return 1;
    case main_id::sent: return 2;
    case main_id::trash: return 3;
    case main_id::drafts: return 4;
    case main_id::contacts: return 5;
    case main_id::print: case main_id::print_letter: return 6;
    case main_id::delete_letter: return 7;
    case main_id::move_to_held: return 8;
    case main_id::flag: return 12;
    case main_id::email_mode: return 13;
    case main_id::skrit_mode: return 14;
    case main_id::compose: return 16;
    case main_id::search: return 17;
    case main_id::filter_sort: return 18;
    case main_id::favourite: return 19;
    case main_id::high_priority: return 20;
    case main_id::held: return 21;
    case main_id::held_whitelist: case main_id::whitelist_sender: return 22;
    case main_id::held_respond: return 23;
    case main_id::reply_letter: return 24;
    case main_id::calendar: case main_id::add_to_calendar: case write_id::date_button: return 25;
    case main_id::archive_letter: return 26;
    default: return 0;
    }
}

SpecialGlyph button_special_glyph(int control_id) {
    switch (control_id) {
    case main_id::settings: return SpecialGlyph::gear;
    case main_id::refresh: case main_id::reload: return SpecialGlyph::refresh;
    case write_id::people_button: return SpecialGlyph::person;
    default: return SpecialGlyph::none;
    }
}

// No control gets 9 or 10 from button_icon_for, so the refresh and gear colours can change without
// touching an ordinary icon. The person shares 5 with the contacts button.
int special_glyph_accent(SpecialGlyph g) {
    switch (g) {
    case SpecialGlyph::gear: return 10;
    case SpecialGlyph::refresh: return 9;
    case SpecialGlyph::person: return 5;
    default: return 0;
    }
}

// Box buttons can be selected only outside compose mode and drafts only inside it. With
// compose_mode on and box 4 shown, compose and drafts are both selected. Exactly one of email_mode
// and skrit_mode is selected, whatever the box.
bool main_button_selected(int control_id, const MainSelection& s) {
    bool boxes = !s.compose_mode;
    switch (control_id) {
    case main_id::inbox: return boxes && s.current_box == 0;
    case main_id::held: return boxes && s.current_box == 1;
    case main_id::trash: return boxes && s.current_box == 2;
    case main_id::sent: return boxes && s.current_box == 3;
    case main_id::archive: return boxes && s.current_box == 5;
    case main_id::drafts: return s.compose_mode && s.current_box == 4;
    // Follows whether the shelves are open, not box 6, so it can be lit together with a box button
    // such as the inbox.
    case main_id::folders: return boxes && s.shelves_open;
    case main_id::compose: return s.compose_mode;
    case main_id::email_mode: return !s.skrit_mode;
    case main_id::skrit_mode: return s.skrit_mode;
    default: return false;
    }
}

// Each pair of tabs reads one flag from opposite sides, so exactly one of the two is selected;
// background and startup each have a flag of their own. The ids of all these popups share the
// switch and must differ.
bool popup_button_selected(int control_id, const PopupSelection& s) {
    switch (control_id) {
    case settings_id::background: return s.settings_background_shown;
    case settings_id::startup: return s.run_on_startup;
    case framing_id::fit: return s.framing_fit;
    case framing_id::fill: return !s.framing_fit;
    case people_id::emails_tab: return !s.picker_skrit;
    case people_id::skrits_tab: return s.picker_skrit;
    case contacts_id::emails_tab: return !s.contacts_skrit;
    case contacts_id::skrits_tab: return s.contacts_skrit;
    case rules_id::email_kind: return !s.rules_skrit;
    case rules_id::skrit_kind: return s.rules_skrit;
    default: return false;
    }
}
