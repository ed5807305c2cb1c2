// The three shared fonts and the themed standard controls every window is built from: owner-drawn
// buttons with hover tracking, edits that keep Tab for focus moves (single-line ones also centre
// their text and never take a line break), the hand cursor for combo boxes, and UTF-8 text access.
// UI thread only.
#pragma once

#include <windows.h>

#include <string>

// "Georgia" 26 px bold, "Segoe UI" 15 px and 12 px, at `ui_dpi`. Owned here; users never delete them.
extern HFONT title_font, ui_font, small_font;

// Makes the three fonts again for the current `ui_dpi`. The fonts they replace stay valid while any
// popup that was given them is open.
void make_fonts();

// Sends `ui_font` (redraw on) to every descendant of the window.
void set_font_on_children(HWND window);
BOOL CALLBACK set_child_font_proc(HWND child, LPARAM font);

// An owner-drawn push button (child, visible, tab stop) without visual styles, with hover tracking
// ("hot" property) and the hand cursor. Sizes are pixels, scaled by the caller. Null on failure.
HWND make_button(HWND parent, int id, const std::wstring& text, int x, int y, int w, int h);

// A client-edge edit with auto horizontal scroll and the caller's extra styles, without visual styles.
// Multi-line: Tab moves the focus. Ordinary single-line: built multi-line so its text can be centred,
// never takes CR, LF or Enter, pastes line breaks and tabs as spaces. Password: left as it is.
HWND make_edit(HWND parent, int id, DWORD extra_styles, int x, int y, int w, int h);

// Gives an existing edit the Tab-moves-focus behaviour; null is ignored.
void subclass_no_tab(HWND edit);
// Gives a control the hand cursor (comctl32 subclass id 1); null is ignored.
void subclass_hand_cursor(HWND control);
LRESULT CALLBACK hand_cursor_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);

// A child control's text as UTF-8; empty when there is no such child or no text.
std::string dialog_text(HWND window, int id);
// Sets a child control's text from UTF-8.
void set_dialog_text(HWND window, int id, const std::string& text);
