// The addresses window ("Addresses", class "PennartAddr") with the wallet's spend and receiving
// addresses, and the private-key window (class "PennartWif") that shows one address's key as WIF
// text and QR code. UI thread only; the wallet calls take wallet_mutex themselves.
#pragma once

#include <windows.h>

#include <string>

inline HWND addresses_window = nullptr;
inline HWND key_window = nullptr;

// Opens the addresses window, or fills the open one again and brings it to the front.
void open_addresses_window(HWND owner);
// Writes the two addresses (or "Connect Vorn first.") into the open window; nothing when closed.
void fill_addresses_window();
// Opens the private-key window for app key `index` (0 spend, 1 receiving), replacing an open one.
void open_key_window(HWND owner, int index, const std::wstring& title);
// A 32-bit top-down DIB of the text's QR code (error correction medium, 2-module quiet zone,
// modules of qr_module_px(ui_dpi) pixels); null for an empty text, a text too long for a QR code or
// a side outside 8 to 1600 pixels. The caller owns the bitmap.
HBITMAP make_qr_bitmap(const std::string& text);
