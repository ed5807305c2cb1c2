/*
 * Passes the main window's live state to draw_background; the shorter overloads fill in the loaded
 * picture, the stored settings and a zero origin.
 */
#include "ui/background_paint_win.h"

#include "core/app_state.h"
#include "ui/background_picture.h"
#include "ui/main_window_win.h"

void paint_background_picture(HDC dc, Gdiplus::Bitmap* bitmap, bool fit, const RECT& area, int dx, int dy,
                              float x_frac, float y_frac) {
    // A splitter drag raises both flags, but skipping wins, so fast scaling shows only during
    // in_size_move.
    draw_background(dc, bitmap, fit, area, dx, dy, x_frac, y_frac, in_size_move || splitter_dragging,
                    splitter_dragging);
}

void paint_window_background(HDC dc, const RECT& area, int dx, int dy) {
    paint_background_picture(dc, background_bitmap, background_fit, area, dx, dy, background_x, background_y);
}

void paint_window_background(HDC dc, const RECT& client) { paint_window_background(dc, client, 0, 0); }
