// Stand-ins for the attachment chips of a shown letter and for printing until they land: no chips,
// no printing. Delete a stand-in
// here when the real function lands.
#include "view/letter_view.h"
#include "view/letter_view_win.h"

bool shown_letter_has_attachments() { return false; }
bool hit_attachment_chip(POINT) { return false; }
void open_attachment_at(POINT) {}

void print_letter() {
    if (view_hooks.set_status) view_hooks.set_status("Printing is not available yet.");
}
