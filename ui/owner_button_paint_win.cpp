// The owner-drawn button painter wired to the program's state: palette, fonts, the box and mode in
// force, the wallet and the selected letter's marks.
#include "core/app_state.h"
#include "core/text_helpers.h"
#include "ui/background_paint_win.h"
#include "ui/controls_win.h"
#include "ui/layout_needs_win.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/owner_button_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/view_state.h"
#include "ui/window_geometry.h"
#include "wallet/session_ops.h"
#include "wallet/wallet_view.h"

// Fills in the theme in force and calls the two-argument overload, so this is not recursion.
// glyph_colour below does the same.
COLORREF accent_colour(int icon_id) { return accent_colour(current_theme, icon_id); }

COLORREF glyph_colour(int icon_id, bool disabled, bool hot) { return glyph_colour(current_theme, icon_id, disabled, hot); }

// Repaints what the parent shows behind the button, so that the area around the button's face
// blends in.
void paint_button_backdrop(const DRAWITEMSTRUCT* di) {
    if (!di) return;
    HWND parent = GetParent(di->hwndItem);
    RECT at = button_rect_in_parent(di->hwndItem);
    RECT client{};
    if (parent) GetClientRect(parent, &client);
    RECT item = di->rcItem;
    auto fill = [&](COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(di->hDC, &item, b);
        DeleteObject(b);
    };
    if (parent && parent == main_window) {
        // The button's centre decides which region it belongs to, so one that slightly overlaps an
        // edge still gets a single background.
        POINT mid{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
        // The lower bound keeps the band from turning inside out: with 16 pixel margins and a
        // client 20 wide, right becomes 16 instead of 4, and the empty band matches no point.
        int band_right = std::max(dpi_scale(16), static_cast<int>(client.right) - dpi_scale(16));
        RECT band{dpi_scale(16), title_bar_px + dpi_scale(8), band_right, title_bar_px + dpi_scale(8) + dpi_scale(84)};
        if (mid.y < title_bar_px)
            fill(palette(10));
        else if (PtInRect(&band, mid) || (!IsRectEmpty(&action_strip_rect) && PtInRect(&action_strip_rect, mid)))
            fill(palette(2));
        else
            paint_window_background(di->hDC, client, at.left, at.top);
        return;
    }
    // Popups: the same gradient as the parent paints around the button, shifted by its position.
    int header = dpi_scale(48);
    // A button wholly inside the header strip takes the header gradient, others the body's. The
    // rectangle is moved by the button's position: at (100, 60) in a 400 by 300 client it runs
    // from (-100, -60) to (300, 240), so the button's corner gets the parent's colour at that
    // spot.
    if (at.top >= 0 && at.bottom <= header)
        fill_vertical_gradient(di->hDC, RECT{-at.left, -at.top, client.right - at.left, header - at.top}, palette(8),
                               palette(9));
    else
        fill_vertical_gradient(di->hDC, RECT{-at.left, -at.top, client.right - at.left, client.bottom - at.top},
                               palette(0), palette(1));
}

void paint_owner_button(const DRAWITEMSTRUCT* di) {
    if (!di || di->CtlType != ODT_BUTTON) return;
    // The backdrop goes first because paint_button_face draws over it.
    paint_button_backdrop(di);
    OwnerButtonLook look;
    look.palette = current_theme;
    look.font = ui_font;
    const int id = static_cast<int>(di->CtlID);
    if (GetParent(di->hwndItem) == main_window) {
        look.selected = main_button_selected(id, MainSelection{compose_mode, skrit_mode, current_box, shelves_open});
        look.connect_ready = id == main_id::connect && wallet_view_ready();
        if (id == main_id::flag || id == main_id::favourite || id == main_id::high_priority) {
            // With no letter selected the pointer is null and the mark stays unfilled.
            const Letter* l = selected_view_letter();
            look.mark_filled = l && (id == main_id::flag        ? l->flagged
                                     : id == main_id::favourite ? l->favourite
                                                                : l->high_pri);
        }
    } else {
        look.selected = popup_button_selected(id, popup_selection);
    }
    paint_button_face(di, look);
}
