// The letter list of the main window (list box main_id::letter_list): its rebuild from the model, the selected
// letter, the tick strip and dragging, and the folder list beside it. UI thread only; the rebuild
// takes state_mutex (recursive) itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Rebuilds the view list of the current box, row_map and the rows; the selection stays on the
// letter that was selected, or none when it left the view.
void rebuild_letter_list();
// After an action changed the letters at `changed` (indexes into current_view_letters()) in the
// inbox, Held or Trash: the rows of those that left the box go, those still listed are repainted,
// and every other row, the order, the scroll position and the selected letter stay (the selection
// goes when its letter left). Boxes of copies and drafts, and many leaving rows, take the rebuild.
void refresh_letter_rows(const std::vector<uint64_t>& changed);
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
