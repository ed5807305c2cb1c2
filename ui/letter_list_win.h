// The letter list of the main window (list box main_id::letter_list): its rebuild from the model, the selected
// letter, the tick strip and dragging, and the folder list beside it. UI thread only; the rebuild
// takes state_mutex (recursive) itself.
#pragma once

#include <windows.h>

#include <string>

// Rebuilds the view list of the current box, row_map and the rows; the selection stays on the
// letter that was selected, or none when it left the view.
void rebuild_letter_list();
// Index in current_view_letters() of the selected row, or -1.
int selected_letter_index();
// Ticks (on) or unticks every row of the list.
void tick_all(bool on);
// Clears the selection and the letter view (not in the Compose tab).
void deselect_letter();
// Refills the folder list main_id::folder_list from `shelves`; the open folder's row is selected in box 6.
void fill_folder_list();
// Replaces the list box's procedure with letter_list_proc (once, at creation).
void subclass_letter_list(HWND list);
LRESULT CALLBACK letter_list_proc(HWND list, UINT msg, WPARAM wp, LPARAM lp);

struct Letter;
// Paints the avatar of a letter's other party into the square `box`: its picture when one has been
// fetched, else a disc coloured by hash with the initial.
void paint_avatar(HDC dc, const RECT& box, const Letter& letter);
