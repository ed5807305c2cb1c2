/*
 * Builds and runs the settings window and the themes window. Opening settings creates the controls
 * at one placeholder position; layout_settings_window then puts them in rows and sizes the window,
 * and runs again when the background section is toggled. Buttons act at once through
 * on_settings_command, whereas the "Pay as" choice is read from its combo box only when the window
 * closes. Where this code saves, it calls save_state and then report_secret_save while holding
 * state_mutex.
 */
#include "dialogs/settings_window_win.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "dialogs/framing_window_win.h"
#include "dialogs/key_windows_win.h"
#include "dialogs/mailbox_window_win.h"
#include "dialogs/pay_as_list.h"
#include "dialogs/popup_kit_win.h"
#include "dialogs/run_at_startup_win.h"
#include "dialogs/toll_settings_window_win.h"
#include "paymail/identity_helpers.h"
#include "ui/background_picture.h"
#include "ui/controls_win.h"
#include "ui/main_layout_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/owner_button_win.h"
#include "ui/settings_window_ids.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/version_text.h"
#include "ui/window_geometry.h"
#include "wallet/session_ops.h"

#include "ui/gdiplus_win.h"
#include <shellapi.h>

#include <mutex>

namespace {

// The caption names the unit a click switches to, not the one in use: with fund_bsv true it reads
// "Show sats".
const wchar_t* unit_title() { return fund_bsv ? L"Show sats" : L"Show BSV"; }
// Unlike the unit caption, this one states the present setting.
const wchar_t* startup_title() { return run_at_startup ? L"Run on Startup on" : L"Run on Startup off"; }

void retitle(HWND w, int id, const wchar_t* text) {
    HWND c = GetDlgItem(w, id);
    SetWindowTextW(c, text);
    InvalidateRect(c, nullptr, FALSE);
}

void on_remove_background() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    if (background.empty()) {
        set_status("No background is set.");
        return;
    }
    // The path is needed for the delete, so this has to come before background.clear().
    DeleteFileW(from_utf8(background).c_str());
    background.clear();
    // Fit and offsets belonged to the removed picture, so they are reset with it and do not carry
    // over to the next one.
    background_fit = false;
    background_x = 0;
    background_y = 0;
    delete background_bitmap;
    // Nulled right after the delete, so that a second removal or a test of the pointer does not
    // meet freed memory.
    background_bitmap = nullptr;
    save_state();
    report_secret_save();
    if (main_window) {
        InvalidateRect(main_window, nullptr, TRUE);
        // The status line is a window of its own with its own update region, so it is invalidated
        // separately.
        InvalidateRect(GetDlgItem(main_window, kStatusLineId), nullptr, FALSE);
    }
    set_status("Background removed.");
}

void on_unit() {
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        fund_bsv = !fund_bsv;
        save_state();
        report_secret_save();
    }
    // The caption is worked out after the flip, so it already names the other unit.
    retitle(settings_window, settings_id::unit, unit_title());
    update_identity_panel();
}

// Serves both the Close button and WM_CLOSE. SendMessageW returns only after the other window has
// handled its WM_CLOSE, so the toll window has applied and saved its fields before this window
// stores its own choice.
void on_close_settings(HWND w) {
    if (toll_settings_window && IsWindow(toll_settings_window)) SendMessageW(toll_settings_window, WM_CLOSE, 0, 0);
    if (addresses_window && IsWindow(addresses_window)) SendMessageW(addresses_window, WM_CLOSE, 0, 0);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    HWND combo = GetDlgItem(w, settings_id::pay_as);
    LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // With no row selected, or while tw_vorn_is_ready() answers false, pay_as keeps its old value;
    // the state is saved either way.
    if (sel != CB_ERR && tw_vorn_is_ready()) {
        wchar_t text[256] = {};
        // The buffer holds 255 characters and the terminator: a text of 255 is copied, one of 256
        // is not and leaves the buffer empty.
        if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) < 256)
            SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
        std::string picked = to_utf8(text);
        // Text that is_my_address rejects leaves both pay_as and pay_picked as they were.
        if (is_my_address(picked)) {
            pay_as = picked;
            pay_picked = true;
        }
    }
    save_state();
    report_secret_save();
    update_identity_panel();
    // DestroyWindow sends no WM_CLOSE, so the framing window goes without its close handling being
    // run.
    if (framing_window) DestroyWindow(framing_window);
    // Comes last because the combo box read above is a child and disappears with the window.
    DestroyWindow(w);
}

void on_settings_command(HWND w, int id) {
    switch (id) {
    case settings_id::connect:
        open_mailbox_window(w);
        break;
    case settings_id::themes:
        open_themes_window(w);
        break;
    case settings_id::toll:
        open_toll_settings_window(w);
        break;
    case settings_id::addresses:
        open_addresses_window(w);
        break;
    case settings_id::unit:
        on_unit();
        break;
    case settings_id::startup:
        set_run_on_startup();
        // run_at_startup is read again after the call, so popup_selection and the caption show
        // whatever value the call left there.
        popup_selection.run_on_startup = run_at_startup;
        retitle(w, settings_id::startup, startup_title());
        break;
    case settings_id::background:
        // The flag has to change before layout_settings_window runs, which reads it to show or
        // hide the two background buttons.
        background_section_open = !background_section_open;
        popup_selection.settings_background_shown = background_section_open;
        layout_settings_window();
        break;
    case settings_id::add_background: {
        std::string path = pick_background_file(w);
        if (!path.empty()) open_framing_window(w, path);
        break;
    }
    case settings_id::remove_background:
        on_remove_background();
        break;
    case settings_id::close:
        on_close_settings(w);
        break;
    case settings_id::version:
        ShellExecuteW(nullptr, L"open", from_utf8(product_page_url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        break;
    }
}

// Messages not answered here go to popup_conventions first and to DefWindowProcW last. WM_CLOSE is
// caught before both, so that the close box stores the "Pay as" choice just as the Close button
// does.
LRESULT CALLBACK settings_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
    case WM_CLOSE:
        on_close_settings(w);
        return 0;
    case WM_COMMAND:
        // The notification code is dropped. The "Pay as" combo box reports here too, but its id
        // has no case, so a new selection has no effect until the window closes.
        on_settings_command(w, LOWORD(wp));
        return 0;
    case WM_CTLCOLORSTATIC:
        // Only the version label is coloured here, in red while update_available is set; other
        // static texts go on to popup_conventions.
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == settings_id::version) {
            HDC dc = reinterpret_cast<HDC>(wp);
            SetTextColor(dc, update_available ? RGB(0xDC, 0x40, 0x40) : palette(5));
            SetBkColor(dc, palette(1));
            return reinterpret_cast<LRESULT>(window_brush);
        }
        break;
    }
    if (popup_conventions(w, msg, wp, lp, &settings_window, 0, &result)) return result;
    return DefWindowProcW(w, msg, wp, lp);
}

// Serves the "Pay as" label, which is created with id 0 and so cannot be told apart by GetDlgItem.
// The match is exact and case-sensitive, so the caption in open_settings_window and the one in
// layout_settings_window must change together. Captions are compared by their first 63 characters
// at most; null means no child matched.
HWND find_child_by_text(HWND parent, const wchar_t* text) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t buf[64] = {};
        GetWindowTextW(c, buf, 64);
        if (!wcscmp(buf, text)) return c;
    }
    return nullptr;
}

LRESULT CALLBACK themes_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wp) == theme_id::theme_list && HIWORD(wp) == CBN_SELCHANGE) {
            LRESULT sel = SendDlgItemMessageW(w, theme_id::theme_list, CB_GETCURSEL, 0, 0);
            if (sel != CB_ERR) {
                // The row number is used as the theme index, which holds because
                // open_themes_window adds the names in index order.
                apply_theme(static_cast<int>(sel));
                std::lock_guard<std::recursive_mutex> lock(state_mutex);
                save_state();
                report_secret_save();
            }
            return 0;
        }
        if (LOWORD(wp) == theme_id::close) DestroyWindow(w);
        return 0;
    // Edit and button colours go straight to the system default and bypass popup_conventions.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return DefWindowProcW(w, msg, wp, lp);
    }
    if (popup_conventions(w, msg, wp, lp, &themes_window, 0, &result)) return result;
    return DefWindowProcW(w, msg, wp, lp);
}

// Takes unscaled coordinates and scales them itself, whereas make_button and make_label are given
// scaled ones. The height of 200 includes the dropped-down list, not just the closed field.
// CBS_SORT is left out so that rows keep the order they were added in; the callers use list
// indexes as row numbers.
HWND make_combo_box(HWND parent, int id, int x, int y, int w) {
    HWND c = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                             dpi_scale(x), dpi_scale(y), dpi_scale(w), dpi_scale(200), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    subclass_hand_cursor(c);
    return c;
}

}  // namespace

// Runs down the column with y in unscaled units, one row every 40. The seven fixed buttons take y
// from 56 to 336, which gives a client height of 526; with the background section open, two more
// rows take y to 416 and the height to 606.
void layout_settings_window() {
    HWND w = settings_window;
    if (!w) return;
    auto s = dpi_scale;
    int y = 56;
    for (int id : {settings_id::connect, settings_id::themes, settings_id::toll, settings_id::addresses,
                   settings_id::unit, settings_id::startup, settings_id::background}) {
        HWND c = GetDlgItem(w, id);
        defer_move_window(c, s(18), s(y), s(198), s(32));
        ShowWindow(c, SW_SHOW);
        y += 40;
    }
    const bool open = background_section_open;
    for (int id : {settings_id::add_background, settings_id::remove_background}) {
        HWND c = GetDlgItem(w, id);
        if (open) {
            defer_move_window(c, s(18), s(y), s(198), s(32));
            ShowWindow(c, SW_SHOW);
            y += 40;
        } else {
            // A hidden button does not advance y, so the rows below close the gap.
            ShowWindow(c, SW_HIDE);
        }
    }
    defer_move_window(find_child_by_text(w, L"Pay as"), s(18), s(y + 8), s(198), s(26));
    // The 200 counts the drop-down list, so the closed field does not cover the Close button
    // placed 40 below it.
    defer_move_window(GetDlgItem(w, settings_id::pay_as), s(18), s(y + 36), s(198), s(200));
    defer_move_window(GetDlgItem(w, settings_id::close), s(18), s(y + 76), s(120), s(32));
    defer_move_window(GetDlgItem(w, settings_id::version), s(18), s(y + 154), s(198), s(26));
    fit_client_size(w, s(234), s(y + 190));
    InvalidateRect(GetDlgItem(w, settings_id::background), nullptr, FALSE);
}

void fill_pay_as_combo() {
    HWND combo = settings_window ? GetDlgItem(settings_window, settings_id::pay_as) : nullptr;
    if (!combo) return;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    std::string current;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // Copied under the lock, so that the list can be built and the combo box filled without
        // holding it.
        current = pay_as;
    }
    PayAsList list = pay_as_list(my_other_paymails(), tw_vorn_paymail_alias(), house_host, current);
    for (const std::string& item : list.items) {
        std::wstring text = from_utf8(item);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // A negative index leaves no row selected; on_close_settings then gets CB_ERR and does not
    // touch pay_as.
    if (list.selected >= 0) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(list.selected), 0);
}

void open_settings_window(HWND owner) {
    bool created = false;
    HWND w = open_popup(&settings_window, L"PennartSet", settings_wnd_proc, L"Quillet", owner, &created);
    // A window that was already open has its controls, so only a newly created one is built below.
    if (!w || !created) return;
    RECT o{0, 0, 0, 0};
    // Without an owner the rectangle stays zero and the offset counts from the screen's origin.
    if (owner) GetWindowRect(owner, &o);
    SetWindowPos(w, nullptr, o.left + dpi_scale(40), o.top + dpi_scale(40), dpi_scale(242), dpi_scale(520),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Must be read before the button table, because startup_title() takes its caption from
    // run_at_startup.
    run_at_startup = run_value_present();
    popup_selection.run_on_startup = run_at_startup;
    const struct {
        int id;
        const wchar_t* text;
    } buttons[] = {{settings_id::connect, L"Connect email"}, {settings_id::themes, L"Themes"},
                   {settings_id::toll, L"Sats & Reply"},     {settings_id::addresses, L"Addresses"},
                   {settings_id::unit, unit_title()},        {settings_id::startup, startup_title()},
                   {settings_id::background, L"Background"}, {settings_id::add_background, L"Add Background"},
                   {settings_id::remove_background, L"Remove Background"}};
    // The rows are all created at the same spot; layout_settings_window gives them their places
    // before the window is shown.
    for (const auto& b : buttons) make_button(w, b.id, b.text, dpi_scale(18), dpi_scale(56), dpi_scale(198), dpi_scale(32));
    make_label(w, L"Pay as", dpi_scale(18), dpi_scale(56), dpi_scale(198), 0, 0);
    make_combo_box(w, settings_id::pay_as, 18, 56, 198);
    make_button(w, settings_id::close, L"Close", dpi_scale(18), dpi_scale(56), dpi_scale(120), dpi_scale(32));
    // SS_NOTIFY makes the static control report clicks as WM_COMMAND; without it the version text
    // could not be clicked.
    HWND version =
        make_label(w, version_text(), dpi_scale(18), dpi_scale(56), dpi_scale(198), settings_id::version, SS_NOTIFY);
    subclass_hand_cursor(version);
    fill_pay_as_combo();
    set_font_on_children(w);
    // Reset before the layout call, so that a new window starts with the two background buttons
    // hidden.
    background_section_open = false;
    popup_selection.settings_background_shown = false;
    layout_settings_window();
    place_popup(w);
    ShowWindow(w, SW_SHOW);
    apply_window_frame(w);
}

void open_themes_window(HWND owner) {
    bool created = false;
    HWND w = open_popup(&themes_window, L"PennartTheme", themes_wnd_proc, L"Themes", owner, &created);
    if (!w || !created) return;
    SetWindowPos(w, nullptr, 0, 0, dpi_scale(360), dpi_scale(240), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    make_label(w, L"Theme", dpi_scale(18), dpi_scale(56), dpi_scale(300), 0, 0);
    HWND combo = make_combo_box(w, theme_id::theme_list, 18, 84, 240);
    // Row number and theme index must agree, both for the preselection below and for apply_theme
    // later.
    for (int i = 0; i < kThemeCount; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(theme_names[i]));
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(theme), 0);
    make_button(w, theme_id::close, L"Close", dpi_scale(18), dpi_scale(124), dpi_scale(120), dpi_scale(32));
    show_popup(w, dpi_scale(320), dpi_scale(168));
}
