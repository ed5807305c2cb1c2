// Stand-ins for the main window's own pieces that later work builds (the letter list and its row
// painter, the wallet and update jobs, the account and folder lists, the identity panel, the start-up
// migration). Each does the least that keeps the window usable: flat painting, no jobs. The letter
// view's stand-ins are in view/, the mail jobs' in mail/, the toll and Skrit jobs' in letters/.
// Delete a stand-in here when the real function lands.
#include "ui/controls_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "ui/ui_globals.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"


void start_update_check() {}
void start_wallet_status_job() {}
void start_balance_job() {}
void fill_account_combo() {}

void migrate_run_value() {}
