// What the main window calls of the painting kit, the letter list, the letter view, the wallet, the
// mail and paymail code and the tolls. UI thread only unless a line says otherwise.
#pragma once

#include "letters/letter_jobs.h"
#include "mail/mail_jobs.h"
#include "ui/mail_check_start_win.h"
#include "view/letter_view_win.h"

#include <windows.h>

#include <string>
#include <vector>

// Layout and painting of the main window's controls.
void layout_main_window(HWND window);
void paint_owner_button(const DRAWITEMSTRUCT* item);
void paint_window_background(HDC dc, const RECT& client);
void paint_letter_row(const DRAWITEMSTRUCT* item);
void show_view_area();

// Letter list (the letter view: view/letter_view_win.h).
void rebuild_letter_list();
void deselect_letter();

// Jobs started at creation and by timer 1 (the readiness test is tw_vorn_is_ready, wallet/session_ops.h;
// the toll and Skrit jobs letters/letter_jobs.h; the mail check mail/mail_jobs.h).
void start_update_check();
void start_wallet_status_job();
void start_balance_job();
void fill_account_combo();
void fill_folder_list();

// Identity panel of the header band.
void choose_pay_as();
void update_identity_panel();
std::vector<std::string> build_identities();
// Draws one identity row and, when identity_rows[index] is set, its copy glyph (then the trailing text).
void paint_identity_row(HDC dc, const RECT& box, const std::wstring& text, const std::wstring& trailing, int index);
void paint_spend_line(HDC dc, const RECT& box);
bool hit_copy_glyph(POINT pt, int* row);
void copy_identity(int row);
bool hit_refresh_glyph(POINT pt);

