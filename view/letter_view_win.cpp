/*
 * Ties the letter view to its Win32 windows: it creates the WebView2 backend in the host window,
 * or in the main window without one, and passes size, colour and visibility on.
 */
#include "view/letter_view_win.h"

#include "view/webview2_backend_win.h"

unsigned long long last_view_sync = 0;

namespace {

HWND view_main = nullptr;
HWND view_host = nullptr;
// The theme's colour, kept for a view that starts after the theme was applied.
COLORREF view_background = 0;
// Needed because 0 is itself a colour, black.
bool view_background_set = false;

}  // namespace

void set_view_windows(HWND main, HWND host) {
    view_main = main;
    view_host = host;
}

HWND view_main_window() { return view_main; }

void start_view() {
    std::unique_ptr<ViewBackend> backend = make_webview2_backend();
    if (view_background_set) backend->set_background(view_background);
    start_letter_view(std::move(backend), view_host ? view_host : view_main);
}

void sync_view_bounds() {
    if (!view_state_run.ready || !view_state_run.backend || !view_host) return;
    RECT r{};
    GetClientRect(view_host, &r);
    // An empty client area, or a failed GetClientRect, leaves the last bounds in place.
    if (r.right < 1 || r.bottom < 1) return;
    view_state_run.backend->set_bounds(r.left, r.top, r.right, r.bottom);
}

void set_view_background(COLORREF colour) {
    view_background = colour;
    view_background_set = true;
    if (view_state_run.backend) view_state_run.backend->set_background(colour);
}

void set_view_controller_visible(bool visible) {
    if (view_state_run.backend) view_state_run.backend->set_visible(visible);
}
