/*
 * Holds the text, animation flag and dot count that the label draws, and changes them together so
 * that they agree. A progress text starts the timer that paces advance_status_dots; any other text
 * stops it.
 */
#include "ui/status_line_win.h"

#include "core/stored_secrets.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "ui/ui_globals.h"
#include "ui/theme_win.h"
#include "ui/window_rules.h"

std::wstring status_text;
bool status_animated = false;
int status_dots = 0;

void set_status(const std::wstring& text) {
    if (!main_window) return;
    if (is_progress_status(text)) {
        status_animated = true;
        status_text = strip_progress_tail(text);
        status_dots = 1;
        // Setting a timer that already runs restarts it, so a new progress text shows its first
        // dot for a full interval.
        SetTimer(main_window, kStatusTimer, 400, nullptr);
    } else {
        status_animated = false;
        KillTimer(main_window, kStatusTimer);
        status_text = text;
        status_dots = 0;
    }
    if (HWND line = GetDlgItem(main_window, kStatusLineId)) SetWindowTextW(line, status_text.c_str());
    redraw_status_line();
}

void set_status(const std::string& utf8) { set_status(from_utf8(utf8)); }

void report_secret_save() {
    const std::string notice = take_secret_save_notice();
    if (!notice.empty()) set_status(notice);
}

void redraw_status_line() {
    if (!main_window) return;
    if (HWND line = GetDlgItem(main_window, kStatusLineId)) InvalidateRect(line, nullptr, FALSE);
}

void advance_status_dots() {
    // A tick already queued when the timer was killed can still arrive; it must not add dots to a
    // plain text.
    if (!status_animated) return;
    // From 1 this gives 2, and from 3 it gives 3 % 3 + 1 = 1.
    status_dots = status_dots % 3 + 1;
    redraw_status_line();
}
