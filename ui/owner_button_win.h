// The painter of every owner-drawn push button: rounded anti-aliased face mixed from the palette by
// state, then a special glyph, an icon with or without its caption, or the caption alone.
// UI thread only; windows pass their WM_DRAWITEM for buttons to paint_owner_button.
#pragma once

#include "core/theme_palettes.h"
#include "ui/button_colors.h"

#include <windows.h>

// What the face painter reads besides the DRAWITEMSTRUCT (paint_owner_button fills it).
struct OwnerButtonLook {
    ThemePalette palette{};
    HFONT font = nullptr;
    bool selected = false;       // the button stands for the box, mode or tab in force
    bool connect_ready = false;  // control main_id::connect while the wallet is ready
    bool mark_filled = false;    // icons 12, 19, 20 on an empty caption: the selected letter's mark
};

// Face, edges and content of one button; the backdrop must be painted already. Ignores null and
// anything but ODT_BUTTON.
void paint_button_face(const DRAWITEMSTRUCT* item, const OwnerButtonLook& look);

// The button's rectangle in its parent's client coordinates.
RECT button_rect_in_parent(HWND button);

// Selection state of the popups' tab-like buttons; each popup keeps its own fields up to date.
inline PopupSelection popup_selection;

// Paints one owner-drawn button with the palette in force: backdrop, face, glyph or icon, caption.
// Called from WM_DRAWITEM of the main window and of every popup with buttons; ignores null and
// anything but ODT_BUTTON.
void paint_owner_button(const DRAWITEMSTRUCT* item);
// What lies behind the button (title bar, header band, action strip, window background, or the
// popup's header or body gradient), painted into the button's DC.
void paint_button_backdrop(const DRAWITEMSTRUCT* item);
// accent_colour and glyph_colour of ui/button_colors.h with the palette in force.
COLORREF accent_colour(int icon_id);
COLORREF glyph_colour(int icon_id, bool disabled, bool hot);
