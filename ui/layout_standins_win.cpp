// Stand-ins for the letter list, letter view and paging pieces the layout reads, until those land:
// nothing is selected, the view has no attachments and no controller. Delete a stand-in here when
// the real function lands; a duplicate definition fails the link.
#include "ui/layout_needs_win.h"

bool view_failed = false;

const Letter* selected_view_letter() { return nullptr; }
bool can_add_to_calendar(const Letter&) { return false; }
bool shown_letter_has_attachments() { return false; }
void set_view_controller_visible(bool) {}
void update_paging_buttons() {}
