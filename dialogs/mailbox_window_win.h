// The mailbox accounts window ("Connect email", class "PennartBox"): connecting a mailbox with a
// password, switching and removing mailboxes, and the login check on a worker thread. Also the
// account helpers the main window uses. UI thread only unless a line says otherwise.
#pragma once

#include "mail/mail_settings.h"

#include <windows.h>

#include <string>

// What the login-check worker posts to main_window with kLoginCheckMessage; the receiver frees it with
// free_login_check_result (the worker itself when the post fails).
struct LoginCheckResult {
    std::string text;        // the sentence of check_mail_account
    MailSettings settings;   // what was tested
    bool signed_in = false;  // the incoming sign-in passed, so the settings are stored
};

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
// Everything that shows the active account: letter list, identity panel, this window, account box;
// then check_stored_mailbox.
void refresh_after_account_change();
// Starts the mail check (Refresh) when a mailbox is set; nothing while another network job runs.
void check_stored_mailbox();

// The worker body: check_mail_account on its own copy, one posted record. Worker thread.
void login_check_worker(MailSettings settings);
// Frees the record, wiping the password it carries. Any thread.
void free_login_check_result(LoginCheckResult* record);
// kLoginCheckMessage of the main window: stores a login whose incoming side worked and shows the sentence.
void on_login_check_result(LPARAM record);
