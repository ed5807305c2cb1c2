#include "view/letter_view_win.h"

#include "view/webview2_backend_win.h"

unsigned long long last_view_sync = 0;

namespace {

HWND view_main = nullptr;
HWND view_host = nullptr;

}  // namespace

void set_view_windows(HWND main, HWND host) {
    view_main = main;
    view_host = host;
}

HWND view_main_window() { return view_main; }

void start_view() { start_letter_view(make_webview2_backend(), view_host ? view_host : view_main); }

void sync_view_bounds() {
    if (!view_state_run.ready || !view_state_run.backend || !view_host) return;
    RECT r{};
    GetClientRect(view_host, &r);
    if (r.right < 1 || r.bottom < 1) return;
    view_state_run.backend->set_bounds(r.left, r.top, r.right, r.bottom);
}

void set_view_background(COLORREF colour) {
    if (view_state_run.backend) view_state_run.backend->set_background(colour);
}

void set_view_controller_visible(bool visible) {
    if (view_state_run.backend) view_state_run.backend->set_visible(visible);
}
