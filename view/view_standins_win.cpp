// Stand-ins for the letter view until it lands: no view starts, no letter is shown, no attachment
// chips. Delete a stand-in here when the real function lands.
#include "view/letter_view_win.h"

unsigned long long last_view_sync = 0;
bool view_failed = false;

void show_letter() {}
void start_view() {}
void sync_view_bounds() {}
void set_view_background(COLORREF) {}
void set_view_controller_visible(bool) {}

bool can_add_to_calendar(const Letter&) { return false; }
bool shown_letter_has_attachments() { return false; }
bool hit_attachment_chip(POINT) { return false; }
void open_attachment_at(POINT) {}
