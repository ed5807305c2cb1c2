// The one main window (class "PennartMain"): its window procedure and the window-level state that the
// layout, the painting and the commands share. UI thread only.
#pragma once

#include "ui/main_window_ids.h"

#include <windows.h>

#include <string>

extern const wchar_t kMainWindowClass[];
constexpr UINT_PTR kMailTimer = 1;
constexpr int kLetterListId = main_id::letter_list;
constexpr int kTextViewId = main_id::text_view;

LRESULT CALLBACK main_wnd_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp);

extern HWND tooltip_window;
// The STATIC that hosts the letter view.
extern HWND view_host_window;
extern bool in_size_move;
extern bool splitter_dragging;
// Set by the layout, read by painting, hit testing and clicks.
extern RECT splitter_rect, view_rect, action_strip_rect, account_label_rect, logo_rect;
extern int identity_text_right;

// Ends a move/size loop or a splitter drag: the letter view is fitted and shown again and the window
// repainted. Nothing unless one is running.
void end_size_move();
// Registers a control with the main window's tooltip; nothing when either is missing.
void add_tool_tip(HWND control, const std::wstring& text);
// Changes the tooltip text of a control of the main window; nothing when something is missing.
void set_tool_tip(int control_id, const std::wstring& text);

// Paints the client area (double-buffered when possible).
void paint_main_window(HWND window);
