/*
 * Shows the toll settings as a form and writes them back when it closes. Opening runs build to
 * create the controls and then fill to load them from the shared state. Closing runs
 * apply_toll_settings, which reads the controls while they still exist, passes them to
 * apply_toll_values and saves. Nothing is stored while the user types, and the shared values are
 * read and written under state_mutex.
 */
#include "dialogs/toll_settings_window_win.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "dialogs/popup_kit_win.h"
#include "letters/letter_jobs.h"
#include "letters/toll_settings.h"
#include "ui/controls_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "view/letter_view.h"

#include <mutex>
#include <string>

namespace {

constexpr int kMinimum = 2112, kReply = 2114, kAutoReply = 2113, kMailToll = 2156, kSkritToll = 2157, kClose = 2129;

// Position and width come in unscaled, unlike those for make_label and make_edit. BS_AUTOCHECKBOX
// flips the tick by itself, so the window procedure needs no case for the boxes and their state is
// simply read on close.
HWND check_box(HWND parent, int id, const wchar_t* text, int x, int y, int w) {
    HWND box = CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, dpi_scale(x),
                               dpi_scale(y), dpi_scale(w), dpi_scale(28), parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    subclass_hand_cursor(box);
    return box;
}

bool checked(HWND w, int id) { return IsDlgButtonChecked(w, id) == BST_CHECKED; }

void build(HWND w) {
    const int x = dpi_scale(18), wide = dpi_scale(500);
    make_label(w, L"Minimum sats. 0 lets every letter through. The most is 1 BSV.", x, dpi_scale(56), wide, 0, 0);
    make_edit(w, kMinimum, ES_NUMBER, x, dpi_scale(84), dpi_scale(120), dpi_scale(24));
    check_box(w, kMailToll, L"Ask on email", 18, 120, 160);
    check_box(w, kSkritToll, L"Ask on skrit", 198, 120, 170);
    make_label(w, L"Reply. Email only. A letter under the minimum waits until this is paid.", x, dpi_scale(156), wide, 0, 0);
    // ES_WANTRETURN lets Enter start a new line in the reply where dialog key handling would
    // otherwise take it for a default button.
    make_edit(w, kReply, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, x, dpi_scale(184), wide,
              dpi_scale(90));
    check_box(w, kAutoReply, L"Send the reply", 18, 284, 200);
    make_label(w, L"Email asks only while Quillet is open.", x, dpi_scale(316), wide, 0, 0);
    make_label(w, L"Skrit asks from the paymail, even while this is closed.", x, dpi_scale(338), wide, 0, 0);
    make_button(w, kClose, L"Close", x, dpi_scale(370), dpi_scale(120), dpi_scale(32));
}

void fill(HWND w) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    set_dialog_text(w, kMinimum, std::to_string(min_sats));
    set_dialog_text(w, kReply, reply);
    CheckDlgButton(w, kAutoReply, auto_reply ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(w, kMailToll, mail_wall ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(w, kSkritToll, skrit_wall ? BST_CHECKED : BST_UNCHECKED);
}

// Answers a WM_CTLCOLOR message: the device context gets its colours from palette indexes, and
// Windows paints the control's background with the returned brush. Windows does not free that
// brush, so a shared one can be returned each time.
LRESULT colour(WPARAM wp, int text, int background, HBRUSH brush) {
    HDC dc = reinterpret_cast<HDC>(wp);
    SetTextColor(dc, palette(text));
    SetBkColor(dc, palette(background));
    return reinterpret_cast<LRESULT>(brush);
}

}  // namespace

void apply_toll_settings(HWND w) {
    if (!w) return;
    TollSettingsInput input;
    input.min_text = dialog_text(w, kMinimum);
    input.auto_reply = checked(w, kAutoReply);
    input.mail_wall = checked(w, kMailToll);
    input.skrit_wall = checked(w, kSkritToll);
    input.reply = GetDlgItem(w, kReply) ? dialog_text(w, kReply) : std::string();
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    // Comes before save_state, so that the new values are the ones written.
    apply_toll_values(input);
    save_state();
    publish_toll_record();
    // New values can change which letters are held, so the list is rebuilt before the letter is
    // shown again.
    if (main_window) {
        rebuild_letter_list();
        show_letter();
    }
}

LRESULT CALLBACK toll_settings_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CTLCOLOREDIT:
        return colour(wp, 6, 1, window_brush);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return colour(wp, 5, 3, field_brush);
    case WM_COMMAND:
        if (LOWORD(wp) == kClose) {
            // Applying must come before DestroyWindow, which takes the child controls and their
            // contents with it.
            apply_toll_settings(w);
            DestroyWindow(w);
        }
        return 0;
    // The settings window also closes this one by sending WM_CLOSE, so the fields are applied on
    // that path too.
    case WM_CLOSE:
        apply_toll_settings(w);
        DestroyWindow(w);
        return 0;
    }
    LRESULT result = 0;
    if (popup_conventions(w, msg, wp, lp, &toll_settings_window, 0, &result)) return result;
    return DefWindowProcW(w, msg, wp, lp);
}

void open_toll_settings_window(HWND owner) {
    bool created = false;
    HWND w = open_popup(&toll_settings_window, L"PennartSats", toll_settings_proc, L"Sats & Reply", owner, &created);
    // A window that is already open returns here without fill, so entries not yet applied are not
    // overwritten.
    if (!w || !created) return;
    SetWindowPos(w, nullptr, 0, 0, dpi_scale(560), dpi_scale(420), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    build(w);
    fill(w);
    show_popup(w, dpi_scale(540), dpi_scale(414));
}
