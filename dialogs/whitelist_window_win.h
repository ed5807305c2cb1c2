// The "Held Whitelist" window (class "PennartAllow"): adds and removes the senders whose letters
// are never held, and lets through the held letters of an added sender. UI thread only; the
// window's handle is `whitelist_window` (letters/whitelist_window.h).
#pragma once

#include <windows.h>

#include <string>

// Opens the window owned by `owner` (or brings the open one to the front and refills its list);
// a non-empty `address` goes into the address box, which takes the focus.
void open_whitelist_window(HWND owner, const std::string& address);
LRESULT CALLBACK whitelist_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// Refills the list box with allow_list in order.
void fill_whitelist_list(HWND w);
// Adds the typed address (sentences on the status line), saves, lets held letters through.
void add_to_whitelist(HWND w, const std::string& typed);
// Removes the selected address and saves.
void remove_from_whitelist(HWND w);
