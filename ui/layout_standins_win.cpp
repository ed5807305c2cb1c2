// Stand-ins for the letter list and paging pieces the layout reads, until those land: nothing is
// selected. Delete a stand-in here when the real function lands.
#include "ui/layout_needs_win.h"

const Letter* selected_view_letter() { return nullptr; }
