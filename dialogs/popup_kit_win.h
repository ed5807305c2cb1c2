// What every popup window shares: client sizing, labels and placement beside the main window. UI
// thread only.
#pragma once

#include <windows.h>

#include <string>

// Resizes the window so its client area is exactly w x h pixels (scaled by the caller); null ignored.
void fit_client_size(HWND window, int w, int h);

// A STATIC label 26 px (scaled here) high at the given scaled x, y and width, with `ui_font`.
HWND make_label(HWND parent, const std::wstring& text, int x, int y, int w, int id, DWORD extra_styles);

// Moves an already sized popup beside the main window (right, else left, inside the work area),
// stepping past the other open popups; never resizes, activates or reorders it.
void place_popup(HWND popup);

// Opening a popup: when `*global` is set, that window is brought to the front and returned with
// `*created` false. Otherwise the class is registered once (`ensure_popup_class`), the window is made
// hidden with a dialog frame, caption and system menu, owned by `owner`, first placed at the owner's
// right edge plus 12 px and its top, and stored in `*global`. Null when it could not be made.
HWND open_popup(HWND* global, const wchar_t* class_name, WNDPROC proc, const std::wstring& title, HWND owner,
                bool* created);
// The last steps of building a popup: `ui_font` to every child, the client size (scaled by the
// caller), placement beside the main window, shown, frame coloured.
void show_popup(HWND popup, int client_w, int client_h);

// The message conventions every popup shares: header painting (48-px band with the window title),
// no background erase, owner-drawn buttons, theme colours for edits, list boxes, buttons and statics
// (statics in muted text unless `status_id` names the one that uses plain text), DestroyWindow on
// WM_CLOSE and `*global` cleared on WM_DESTROY. Returns true with `*result` set when it handled the
// message; the popup's own procedure handles the rest and passes what is left to DefWindowProcW.
bool popup_conventions(HWND w, UINT msg, WPARAM wp, LPARAM lp, HWND* global, int status_id, LRESULT* result);
