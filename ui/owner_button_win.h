// The painter of every owner-drawn push button: rounded anti-aliased face mixed from the palette by
// state, then a special glyph, an icon with or without its caption, or the caption alone.
// UI thread only; windows pass their WM_DRAWITEM for buttons to paint_owner_button.
#pragma once

#include "core/theme_palettes.h"

#include <windows.h>

// What the face painter reads besides the DRAWITEMSTRUCT (paint_owner_button fills it).
struct OwnerButtonLook {
    ThemePalette palette{};
    HFONT font = nullptr;
    bool selected = false;       // the button stands for the box, mode or tab in force
    bool connect_ready = false;  // control 1001 while the wallet is ready
    bool mark_filled = false;    // icons 12, 19, 20 on an empty caption: the selected letter's mark
};

// Face, edges and content of one button; the backdrop must be painted already. Ignores null and
// anything but ODT_BUTTON.
void paint_button_face(const DRAWITEMSTRUCT* item, const OwnerButtonLook& look);

// The button's rectangle in its parent's client coordinates.
RECT button_rect_in_parent(HWND button);
