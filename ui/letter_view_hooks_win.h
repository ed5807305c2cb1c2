// Hands the letter view the main window's pieces it works with (selection, layout, status line,
// posting, worker threads) and applies the view's worker results. UI thread only.
#pragma once

#include <windows.h>

// Called once the main window's controls exist.
void install_letter_view_hooks(HWND main);

// The main window's handling of kBodyFetchMessage, kShowPicturesMessage and kPaymentCheckMessage
// (payment lookup); each frees its record.
void on_body_fetch_message(LPARAM record);
void on_show_pictures_message();
void on_payment_check_message(LPARAM record);

// kAttachmentListMessage and kAttachmentOpenMessage (attachment saved for opening); each frees its record.
void on_attachment_list_message(LPARAM record);
void on_attachment_open_message(LPARAM record);
