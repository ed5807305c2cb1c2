// The Win32 half of the main-window geometry.
#include "ui/window_geometry.h"

#include "core/app_state.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/window_rules.h"

int title_bar_height(HWND window) {
    UINT dpi = window ? GetDpiForWindow(window) : static_cast<UINT>(ui_dpi);
    // A dead window reports DPI 0, which lands here.
    if (dpi < 96u) dpi = ui_dpi > 0 ? static_cast<UINT>(ui_dpi) : 96u;
    int caption = GetSystemMetricsForDpi(SM_CYCAPTION, dpi);
    int a = caption + MulDiv(14, static_cast<int>(dpi), 96);
    int b = MulDiv(50, static_cast<int>(dpi), 96);
    // At 96 DPI a caption of 23 gives 37, so 50 wins; the caption counts only above 36.
    return a > b ? a : b;
}

RECT caption_buttons_rect(HWND window) {
    RECT client = {0, 0, 0, 0};
    if (window) GetClientRect(window, &client);
    int w = dpi_scale(46), h = dpi_scale(32), gap = dpi_scale(2);
    int top = title_bar_px - gap - h;
    // At 96 DPI a 50 px bar puts the buttons at 16 to 48; a bar under 36 px would push them above
    // 2.
    if (top < dpi_scale(2)) top = dpi_scale(2);
    RECT r;
    r.left = client.right - 3 * w;
    if (r.left < 0) r.left = 0;
    r.top = top;
    r.right = client.right;
    r.bottom = top + h;
    return r;
}

RECT header_band_rect(const RECT& client) {
    RECT r;
    r.left = dpi_scale(16);
    r.top = title_bar_px + dpi_scale(8);
    r.right = client.right - dpi_scale(16);
    // A very narrow window gives an empty band, not a negative width.
    if (r.right < r.left) r.right = r.left;
    r.bottom = r.top + dpi_scale(84);
    return r;
}

void record_main_placement() {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!main_window || !GetWindowPlacement(main_window, &wp)) return;
    // The restored rectangle, so a maximised size is not recorded as the normal one.
    const RECT& r = wp.rcNormalPosition;
    PixelRect normal{r.left, r.top, r.right, r.bottom};
    if (!placement_worth_recording(normal)) return;
    win_x = normal.left;
    win_y = normal.top;
    win_w = normal.width();
    win_h = normal.height();
    // The flag covers a minimised window that will come back maximised.
    win_max = wp.showCmd == SW_SHOWMAXIMIZED || (wp.flags & WPF_RESTORETOMAXIMIZED);
    win_saved = true;
}

