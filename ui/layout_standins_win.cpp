// Stand-ins for the paging pieces the layout reads, until those land. Delete a stand-in here when
// the real function lands.
#include "ui/layout_needs_win.h"

void update_paging_buttons() {}
