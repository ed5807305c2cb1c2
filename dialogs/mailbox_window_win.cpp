/*
 * Runs the "Connect email" window, where the user enters a mailbox login, tests it, and switches
 * between or removes connected accounts. The form becomes a MailSettings in settings_from_form and
 * reaches the global sign-in through store_sign_in, either at once or after a check on a worker
 * thread that posts its result back. state_mutex guards the globals and the account list; it is
 * released before the wider refresh that follows a change. That refresh ends by starting a mail
 * check, and the callers write their own sentence after it.
 */
#include "dialogs/mailbox_window_win.h"

#include "core/account.h"
#include "core/app_state.h"
#include "core/post_owned_win.h"
#include "core/state_writer.h"
#include "core/stored_letters.h"
#include "core/text_helpers.h"
#include "core/wipe.h"
#include "dialogs/mailbox_form.h"
#include "dialogs/popup_kit_win.h"
#include "letters/toll_credits.h"
#include "mail/account_check.h"
#include "ui/controls_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/mail_check_start_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "view/letter_view.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

constexpr int kList = 2124, kRemove = 2125, kPassLabel = 2130, kUser = 2105, kPass = 2106, kImapHost = 2101,
              kImapPort = 2102, kSmtpHost = 2103, kSmtpPort = 2104, kTls = 2107, kUse = 2108, kCheck = 2117,
              kStatus = 2118, kClose = 2127;

// A login check runs: a flag of its own, so a wallet connect waiting for the companion or a mail
// check does not answer "Still working." for it. UI thread.
bool login_check_busy = false;

void window_status(const std::string& text) {
    // The window may have been closed while a login check was running; the main status line then
    // carries the result alone.
    if (mailbox_window) set_dialog_text(mailbox_window, kStatus, text);
}

// A refusal goes to the window's line and to the main status line.
void refuse(const std::string& text) {
    window_status(text);
    set_status(text);
}

// Which mailbox is now used: on both lines, after the mail check started, so the window's own line
// keeps it while the main line follows the check.
void tell_mailbox(const std::string& text) { refuse(text); }

// The result holds the password in plain text; the caller wipes it.
MailboxFields read_fields(HWND w) {
    MailboxFields f;
    f.user = dialog_text(w, kUser);
    f.pass = dialog_text(w, kPass);
    f.imap_host = dialog_text(w, kImapHost);
    f.imap_port = dialog_text(w, kImapPort);
    f.smtp_host = dialog_text(w, kSmtpHost);
    f.smtp_port = dialog_text(w, kSmtpPort);
    f.tls = IsDlgButtonChecked(w, kTls) == BST_CHECKED;
    return f;
}

// The form as settings to use, with an empty password filled from a saved one for the same user and
// hosts. Empty with the refusal shown when the form may not be used as it stands.
bool settings_from_form(HWND w, MailSettings& out) {
    MailboxFields f = read_fields(w);
    std::string refusal = read_mailbox_fields(f, out);
    // `out` has its own copy by now, or the form was refused, so this one is no longer needed.
    wipe(f.pass);
    // Each further test runs only while there is no refusal, so the first reason found is the one
    // shown.
    if (refusal.empty() && !login_may_travel(out)) refusal = kLoginNeedsTls;
    if (refusal.empty() && out.pass.empty()) {
        // Held through the search, because both the account list and the current sign-in globals
        // are read.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        std::vector<SavedLogin> saved;
        for (const Account& a : accounts) saved.push_back({a.user, a.imap_host, a.smtp_host, a.pass});
        PasswordChoice choice = reusable_password(out.user, out.imap_host, out.smtp_host,
                                                  {user, imap_host, smtp_host, pass}, saved);
        // These are copies made for the search; the chosen password already has its own copy in
        // `choice`.
        for (SavedLogin& s : saved) wipe(s.pass);
        // When ask_again is set, choice.pass is empty. With no saved login for this user both stay
        // unset, and the form is accepted with an empty password, which store_sign_in passes on to
        // resolve_sign_in_password.
        if (choice.ask_again) refusal = kRetypePassword;
        out.pass = std::move(choice.pass);
    }
    if (refusal.empty()) return true;
    wipe(out.pass);
    refuse(refusal);
    return false;
}

// The globals take a sign-in that worked or was chosen; caller holds state_mutex.
void store_sign_in(const MailSettings& s, const std::string& previous_user) {
    imap_host = s.imap_host;
    imap_port = s.imap_port;
    smtp_host = s.smtp_host;
    smtp_port = s.smtp_port;
    user = s.user;
    // `user` already holds the new name at this point, so the one before it has to come in as a
    // parameter.
    resolve_sign_in_password(s.pass, previous_user);
    tls = s.tls;
    // This is a sign-in by password: the Gmail mode and any access token of the earlier sign-in
    // must not stay in force beside it.
    use_gmail = false;
    access_token.clear();
    sign_in_account();
    // Saving waits until the globals are complete, and report_secret_save follows the save it
    // reports on.
    save_state();
    report_secret_save();
}

void on_use_mailbox(HWND w) {
    std::string previous;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // Read before store_sign_in overwrites it; it is needed for the comparison below and for
        // resolving the password.
        previous = user;
    }
    std::string typed = dialog_text(w, kUser);
    if (typed.empty()) {
        set_status("Type the mailbox address.");
        return;
    }
    const bool same = lower_copy(typed) == lower_copy(previous);
    MailSettings s;
    if (!settings_from_form(w, s)) return;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        store_sign_in(s, previous);
    }
    wipe(s.pass);
    if (same) {
        update_identity_panel();
        fill_mailbox_window();
        check_stored_mailbox();
    } else {
        refresh_after_account_change();
    }
    tell_mailbox("Using the mailbox login.");
}

void on_check_login(HWND w) {
    // The flag is read and written on the UI thread only, so it needs no lock. It lets one check
    // run at a time.
    if (login_check_busy) {
        window_status("Still working.");
        return;
    }
    MailSettings s;
    if (!settings_from_form(w, s)) return;
    login_check_busy = true;
    window_status("Checking the login.");
    set_status("Checking the login.");
    try {
        // The worker gets its own settings and shares no form data with this thread. The
        // constructor throws when no thread can be started; the flag must then be dropped here, as
        // no result message will come to do it and the button would keep answering "Still
        // working.".
        std::thread(login_check_worker, std::move(s)).detach();
    } catch (...) {
        login_check_busy = false;
        refuse("The login check could not start.");
    }
}

// -1 (LB_ERR) when no row is selected, hence the tests for >= 0. A row's number is also the
// account's index.
int selected_row(HWND w) { return static_cast<int>(SendDlgItemMessageW(w, kList, LB_GETCURSEL, 0, 0)); }

LRESULT CALLBACK mailbox_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (msg == WM_COMMAND) {
        const int id = LOWORD(wp), code = HIWORD(wp);
        switch (id) {
        case kUser:
            if (code == EN_CHANGE) apply_gmail_presets(w);
            return 0;
        case kList:
            // Windows sends LBN_SELCHANGE for the user's choice, not for LB_SETCURSEL, so the
            // selection set by fill_mailbox_window does not come back here as a switch.
            if (code == LBN_SELCHANGE && selected_row(w) >= 0) use_account(selected_row(w));
            return 0;
        case kRemove:
            if (selected_row(w) >= 0) remove_account(selected_row(w));
            return 0;
        case kUse:
            on_use_mailbox(w);
            return 0;
        case kCheck:
            on_check_login(w);
            return 0;
        case kClose:
            DestroyWindow(w);
            return 0;
        }
    }
    // Commands without a case above leave the switch and come here too, unlike in the addresses
    // window.
    if (popup_conventions(w, msg, wp, lp, &mailbox_window, kStatus, &result)) return result;
    return DefWindowProcW(w, msg, wp, lp);
}

// Takes unscaled layout units, like make_read_only_edit in the key windows. For a child window the
// menu argument carries the control's id.
HWND make_child(HWND parent, const wchar_t* cls, DWORD style, DWORD ex, int id, const wchar_t* text, int x, int y,
                int cw, int ch) {
    HWND c = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, dpi_scale(x), dpi_scale(y),
                             dpi_scale(cw), dpi_scale(ch), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), nullptr);
    subclass_hand_cursor(c);
    return c;
}

void build_controls(HWND w) {
    auto s = dpi_scale;
    make_label(w, L"Connected", s(18), s(56), s(360), 0, 0);
    make_child(w, L"LISTBOX", WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE, kList, L"", 18, 84,
               360, 120);
    make_button(w, kRemove, L"Remove", s(390), s(84), s(120), s(32));
    make_label(w, L"Mailbox", s(18), s(216), s(230), 0, 0);
    // This label has an id of its own because apply_gmail_presets changes its text.
    make_label(w, L"Password", s(270), s(216), s(240), kPassLabel, 0);
    make_edit(w, kUser, 0, s(18), s(244), s(240), s(24));
    make_edit(w, kPass, ES_PASSWORD, s(270), s(244), s(240), s(24));
    make_label(w, L"Incoming host", s(18), s(276), s(500), 0, 0);
    make_edit(w, kImapHost, 0, s(18), s(304), s(360), s(24));
    // ES_NUMBER stops other characters from being typed but not from being pasted, so
    // port_from_field still has to deal with them.
    make_edit(w, kImapPort, ES_NUMBER, s(390), s(304), s(80), s(24));
    make_label(w, L"Outgoing host", s(18), s(336), s(500), 0, 0);
    make_edit(w, kSmtpHost, 0, s(18), s(364), s(360), s(24));
    make_edit(w, kSmtpPort, ES_NUMBER, s(390), s(364), s(80), s(24));
    make_child(w, L"BUTTON", BS_AUTOCHECKBOX, 0, kTls, L"TLS", 18, 398, 80, 22);
    make_button(w, kUse, L"Use this mailbox", s(108), s(394), s(170), s(30));
    make_button(w, kCheck, L"Check login", s(288), s(394), s(150), s(30));
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, s(18), s(434), s(500), s(36), w,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatus)), GetModuleHandleW(nullptr), nullptr);
    make_button(w, kClose, L"Close", s(18), s(476), s(120), s(32));
}

}  // namespace

void apply_gmail_presets(HWND w) {
    if (!w) return;
    const bool gmail = is_gmail_address(dialog_text(w, kUser));
    set_dialog_text(w, kPassLabel, gmail ? "App Password" : "Password");
    // For another address the hosts, ports and TLS box stay as they are, so typing a name does not
    // erase what was entered there.
    if (!gmail) return;
    MailboxPresets p = gmail_presets();
    set_dialog_text(w, kImapHost, p.imap_host);
    set_dialog_text(w, kImapPort, p.imap_port);
    set_dialog_text(w, kSmtpHost, p.smtp_host);
    set_dialog_text(w, kSmtpPort, p.smtp_port);
    CheckDlgButton(w, kTls, p.tls ? BST_CHECKED : BST_UNCHECKED);
}

void fill_mailbox_window() {
    HWND w = mailbox_window;
    if (!w) return;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    set_dialog_text(w, kImapHost, imap_host);
    // A port that was never set is shown as the usual TLS one, 993 here and 465 for the outgoing
    // host.
    set_dialog_text(w, kImapPort, std::to_string(imap_port > 0 ? imap_port : 993));
    set_dialog_text(w, kSmtpHost, smtp_host);
    set_dialog_text(w, kSmtpPort, std::to_string(smtp_port > 0 ? smtp_port : 465));
    set_dialog_text(w, kUser, user);
    // The saved password is not shown. Left empty, the field makes settings_from_form look for a
    // saved one.
    set_dialog_text(w, kPass, "");
    apply_gmail_presets(w);
    // For a Gmail user the presets have just replaced the hosts and ports and ticked TLS; the
    // stored TLS choice is written after them so that it wins.
    CheckDlgButton(w, kTls, tls ? BST_CHECKED : BST_UNCHECKED);
    HWND list = GetDlgItem(w, kList);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // Rows are added in the order of `accounts` to a list without sorting, which is what lets a
    // row number serve as an account index.
    for (const Account& a : accounts) {
        std::wstring row = a.user.empty() ? L"(mailbox)" : from_utf8(a.user);
        if (a.gmail) row += L"  Gmail";
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    if (active_account >= 0 && static_cast<size_t>(active_account) < accounts.size())
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(active_account), 0);
}

void open_mailbox_window(HWND owner) {
    bool created = false;
    HWND w = open_popup(&mailbox_window, L"PennartBox", mailbox_wnd_proc, L"Connect email", owner, &created);
    if (!w) return;
    if (!created) {
        fill_mailbox_window();
        return;
    }
    SetWindowPos(w, nullptr, 0, 0, dpi_scale(560), dpi_scale(760), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    build_controls(w);
    set_font_on_children(w);
    fill_mailbox_window();
    show_popup(w, dpi_scale(540), dpi_scale(520));
}

void check_stored_mailbox() {
    bool has_mailbox;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        has_mailbox = !imap_host.empty() && !user.empty();
    }
    // what the server holds is listed at once, not only after the user finds Refresh
    if (has_mailbox) refresh_letters(true);
}

void refresh_after_account_change() {
    // The selected row belongs to the list of the previous mailbox. It is dropped before the list
    // is rebuilt, so show_letter does not start from a stale choice.
    if (main_window) SendDlgItemMessageW(main_window, kLetterListId, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    update_identity_panel();
    rebuild_letter_list();
    show_letter();
    fill_mailbox_window();
    fill_account_combo();
    check_stored_mailbox();
}

void use_account(int index) {
    std::string now;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (index < 0 || static_cast<size_t>(index) >= accounts.size()) return;
        // Choosing the active mailbox again switches nothing; it only puts the stored values back
        // into the form.
        if (index == active_account) {
            fill_mailbox_window();
            return;
        }
        // Runs while active_account and the globals still belong to the old mailbox; after the
        // next two lines they belong to the new one.
        sync_active_account();
        active_account = index;
        switch_account(index);
        save_state();
        report_secret_save();
        // Copied under the lock so that the sentence can be built after it is released.
        now = user;
    }
    refresh_after_account_change();
    tell_mailbox(now.empty() ? std::string("Mailbox cleared.") : "Using " + now);
}

void remove_account(int index) {
    // The letters still being read are filed by the accounts' places, which a removal would shift.
    if (stored_letters_pending()) {
        tell_mailbox("Reading the stored letters.");
        return;
    }
    std::string name;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // Read under a short lock that is released before the question: the message box runs its
        // own message loop and may stay open for long.
        if (index < 0 || static_cast<size_t>(index) >= accounts.size()) return;
        name = accounts[index].user.empty() ? "(mailbox)" : accounts[index].user;
    }
    // Removing drops the letters kept on this PC for that mailbox, so it is asked first.
    std::wstring question = L"Remove the mailbox " + from_utf8(name) + L" from this PC?";
    if (MessageBoxW(mailbox_window ? mailbox_window : main_window, question.c_str(), L"Quillet",
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    leave_search_list();
    std::string now;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // Tested again, since the account list may have changed while the question was open.
        if (index < 0 || static_cast<size_t>(index) >= accounts.size()) return;
        // Decided before the erase, after which the same index names a different account.
        const bool was_active = index == active_account;
        // The mailbox's letters go; the payments that released them stay spent.
        const std::vector<GoneCredit> credits = stored_credits();
        accounts.erase(accounts.begin() + index);
        if (accounts.empty()) {
            // The last mailbox is gone, so no account is left to load: the sign-in globals, the
            // letters and the mail positions are emptied by hand, with the secrets overwritten.
            active_account = -1;
            imap_host.clear(), smtp_host.clear(), user.clear();
            wipe(pass), wipe(client_id), wipe(client_secret), wipe(refresh), wipe(access_token);
            use_gmail = false;
            live_letters.clear();
            seen_uid = 0, wall_uid = 0, wall_set = false;
        } else if (was_active) {
            // The account that moved into the gap takes over, or the new last one. With three
            // accounts, removing 0 gives min(0, 1) = 0 and removing 2 gives min(2, 1) = 1.
            int next = std::min(index, static_cast<int>(accounts.size()) - 1);
            active_account = next;
            switch_account(next);
        } else if (index < active_account) {
            // The active mailbox stays the same but has moved up a place: with 2 active, removing
            // 0 makes it 1. Its globals need no reload.
            --active_account;
        }
        // The credits were collected before the erase and go back once the next mailbox is in
        // place, before the save, so that they are part of what is stored.
        keep_credits_of_gone_letters(credits);
        save_state();
        report_secret_save();
        now = user;
    }
    refresh_after_account_change();
    if (!now.empty()) tell_mailbox("Using " + now);
}

// Runs on its own thread, so it leaves the globals and the windows alone and hands everything over
// in one record.
void login_check_worker(MailSettings settings) {
    MailAccountCheck check = check_mail_account(settings);
    // The record gets a copy of the settings, because on_login_check_result stores them after a
    // good sign-in. Its deleter wipes the password, so dropping the record undelivered does not
    // leave it in memory.
    std::unique_ptr<LoginCheckResult, void (*)(LoginCheckResult*)> record(
        new LoginCheckResult{std::move(check.text), settings, check.signed_in}, free_login_check_result);
    wipe(settings.pass);
    post_owned(main_window, kLoginCheckMessage, std::move(record));
}

void free_login_check_result(LoginCheckResult* record) {
    if (!record) return;
    wipe(record->settings.pass);
    wipe(record->settings.access_token);
    delete record;
}

void on_login_check_result(LPARAM lp) {
    auto* r = reinterpret_cast<LoginCheckResult*>(lp);
    // Dropped before the null test, so that a message without a record also frees the button for
    // the next check.
    login_check_busy = false;
    if (!r) return;
    const bool stored = r->signed_in;
    if (stored) {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // Read now and not when the check began: another mailbox may have been chosen meanwhile.
        // What is stored are the settings that were tested, whatever the form holds by now.
        const std::string previous = user;
        store_sign_in(r->settings, previous);
    }
    // the list and the mail check first, so the check's own status does not hide the sign-in's sentence
    if (stored) refresh_after_account_change();
    set_status(r->text);
    window_status(r->text);
    // Last, because both status lines above still read r->text.
    free_login_check_result(r);
}
