// What the layout and the button painter read of the letter list, the letter view and the mail
// paging. UI thread only.
#pragma once

#include "core/letter.h"

// The selected letter's index in the current box's list, -1 for none.
int selected_letter_index();
// The letter at that index of the current box's list; null for -1, an index beyond the list, or a
// draft (which has no marks).
const Letter* selected_view_letter();
// The selected letter offers a calendar date that can be added to the calendar.
bool can_add_to_calendar(const Letter& letter);
// The letter shown in the view has attachment chips.
bool shown_letter_has_attachments();
// The WebView2 view could not start; the plain-text edit 1009 stands in for it.
extern bool view_failed;
// Shows or hides the letter view's controller (nothing while there is none).
void set_view_controller_visible(bool visible);
// Enables the "<", ">" and older-page buttons for the paging state of the list shown.
void update_paging_buttons();
