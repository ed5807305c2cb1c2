// Small painting and window helpers the write window, the date picker, the contacts window and the
// people picker share. UI thread only.
#pragma once

#include <windows.h>

#include <cstddef>

// A solid fill and a 1-px frame in one colour.
void fill_solid(HDC dc, const RECT& r, COLORREF colour);
void frame_solid(HDC dc, const RECT& r, COLORREF colour);
// (2 x a + b) / 3 per channel, integer division.
COLORREF mix_third(COLORREF a, COLORREF b);
// WM_PAINT of a popup: the body gradient and the 48-px header band with `title`.
void paint_header_message(HWND window, const wchar_t* title);
// The parent's body gradient (palette [0] to [1]) behind a child, lined up with the parent's client
// area; only `clip` (child coordinates) is painted, the whole child when null.
void paint_body_behind(HWND control, HDC dc, const RECT* clip);
// Registers the class once per process (arrow cursor, `window_brush`); false when it failed.
bool register_class_once(const wchar_t* name, WNDPROC proc, UINT style, HICON icon);
// Refills an owner-drawn list box with `rows` empty items of `item_h` pixels, keeping the selected
// row when it is still in range, without flicker.
void refill_owner_list(HWND list, size_t rows, int item_h);

// What the contacts window and the people picker answer alike: the "Contacts" header, no erase,
// rows of list `list_id` (56 px) by `paint_row` and buttons by paint_owner_button, statics in
// palette [static_text] on no background. True with `*result` set when the message was one of them.
bool address_book_message(HWND w, UINT msg, WPARAM wp, LPARAM lp, int list_id,
                          void (*paint_row)(const DRAWITEMSTRUCT*), int static_text, LRESULT* result);
