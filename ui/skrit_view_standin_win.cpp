/*
 * Stores the mode first, then rebuilds the letter list.
 */
#include "ui/skrit_view_standin.h"

#include "core/app_state.h"
#include "ui/letter_list_win.h"

void set_skrit_view(bool on) {
    skrit_mode = on;
    rebuild_letter_list();
}
