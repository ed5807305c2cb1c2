// Applies the main window's layout (ui/main_layout.h) to its controls and keeps the letter action
// bar in step with the selected letter. UI thread only.
#pragma once

#include <windows.h>

#include <vector>

// The attachment chips' strip above the action bar; empty when the shown letter has none.
extern RECT attachment_strip_rect;

// Full layout pass: places, shows and hides every control for the size, DPI, mode and box, writes
// the rectangles painting and hit testing read, then updates the action bar and repaints.
void layout_main_window(HWND window);
// Moves one child unless it already has that rectangle; joins the open layout batch when there is
// one. Nothing for a missing control.
void defer_move_window(HWND control, int x, int y, int w, int h);
// Visibility, tooltips, the archive button's caption and places of the action-bar buttons.
void update_action_bar();
// Shows the letter view (or its plain-text stand-in) exactly when a letter is selected; nothing
// during a move/size loop.
void show_view_area(bool letter_selected);
void show_view_area();
