// Hands the letter view the main window's pieces it works with (selection, layout, status line,
// posting, worker threads) and applies the view's worker results. UI thread only.
#pragma once

#include <windows.h>

// Called once the main window's controls exist.
void install_letter_view_hooks(HWND main);

// The main window's handling of WM_APP+6 (body fetch), WM_APP+19 (show pictures) and WM_APP+20
// (payment lookup); each frees its record.
void on_body_fetch_message(LPARAM record);
void on_show_pictures_message();
void on_payment_check_message(LPARAM record);

// WM_APP+13 (attachment list) and WM_APP+14 (attachment saved for opening); each frees its record.
void on_attachment_list_message(LPARAM record);
void on_attachment_open_message(LPARAM record);
