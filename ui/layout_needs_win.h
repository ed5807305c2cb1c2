// What the layout and the button painter read of the letter list and the mail paging (and, through
// view/letter_view_win.h, of the letter view). UI thread only.
#pragma once

#include "core/letter.h"
#include "view/letter_view_win.h"

// The selected letter's index in the current box's list, -1 for none.
int selected_letter_index();
// The letter at that index of the current box's list; null for -1, an index beyond the list, or a
// draft (which has no marks).
const Letter* selected_view_letter();
// Enables the "<", ">" and older-page buttons for the paging state of the list shown.
void update_paging_buttons();
