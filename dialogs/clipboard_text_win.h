// Text onto the clipboard: plain text, and a secret (a private key) that clipboard history and
// cloud clipboard are told to leave out and that is cleared again after a minute when it is still
// there. UI thread only (the clearing runs from a thread timer of the UI thread's message loop).
#pragma once

#include <windows.h>

#include <string>

// Empties the clipboard and puts `text` on it as CF_UNICODETEXT; false when the clipboard did not
// open or did not take it (nothing is reported).
bool copy_text_to_clipboard(HWND owner, const std::wstring& text);

// The same, with the formats "ExcludeClipboardContentFromMonitorProcessing",
// "CanIncludeInClipboardHistory" = 0 and "CanUploadToCloudClipboard" = 0 beside the text, and a
// timer that empties the clipboard after secret_clipboard_ms when it still holds this text. Only a
// digest of the text is kept for that test. The caller wipes its own copy.
bool copy_secret_to_clipboard(HWND owner, const std::wstring& text);
