// The mailbox accounts window ("Connect email", class "PennartBox"): connecting a mailbox with a
// password, switching and removing mailboxes, and the login check on a worker thread. Also the
// account helpers the main window uses. UI thread only unless a line says otherwise.
#pragma once

#include "mail/mail_settings.h"

#include <windows.h>

#include <string>

// Opens the window, or brings the open one to the front and fills it again.
void open_mailbox_window(HWND owner);
// Loads the fields from the active account and refills the list; nothing while the window is closed.
void fill_mailbox_window();
// Label 2130 and, for a Gmail address, the Gmail hosts, ports and TLS.
void apply_gmail_presets(HWND window);

// Makes account `index` active (out of range: nothing; the active one: the window is refilled).
void use_account(int index);
// Removes account `index` after the user agreed in a message box.
void remove_account(int index);
// Everything that shows the active account: letter list, identity panel, this window, account box.
void refresh_after_account_change();

// Line 2118 of the open window; nothing while it is closed.
void show_mailbox_status(const std::string& text);

// The worker body: test_mail_account on its own copy, posted to main_window as a LoginCheckResult
// with WM_APP+10 (ui/worker_results_win.h, whose handler stores and shows it); freed here when the
// post fails. Worker thread.
void login_check_worker(MailSettings settings);
