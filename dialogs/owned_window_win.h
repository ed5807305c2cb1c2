// What the small fixed-size windows of the folder, calendar and rules features share: creation at
// the owner's corner, themed field colours and the close messages. UI thread only.
#pragma once

#include <windows.h>

// Registers the class once and creates the window hidden, owned by `owner`, at the owner's top-left
// corner plus (dx, dy), w x h (96-DPI sizes, scaled here); its frame coloured and `ui_font` given to
// its children. Stored in `*global`; null when it could not be made.
HWND create_owned_window(HWND* global, const wchar_t* class_name, WNDPROC proc, const wchar_t* title, HWND owner,
                         int dx, int dy, int w, int h);
// A WM_CTLCOLOR* answer: opaque, text palette [5] on palette [background], `brush`.
LRESULT colour_child(WPARAM dc, int background, HBRUSH brush);
// WM_CLOSE destroys the window and WM_DESTROY clears `*global`; true when `msg` was one of them.
bool handle_close_messages(HWND window, UINT msg, HWND* global);
