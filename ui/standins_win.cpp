// Stand-ins for the pieces of the main window that other parts of the program provide (the layout,
// button and row painters, the background, the letter list and view, the wallet, mail, paymail and
// toll jobs). Each does the least that keeps the window usable: plain placement, flat painting, no
// jobs. Delete a stand-in here when the real function lands; a duplicate definition fails the link.
#include "ui/controls_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "ui/ui_globals.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"

unsigned long long last_view_sync = 0;


void trash_selected() {}
void show_letter() {}
void start_view() {}
void sync_view_bounds() {}
void set_view_background(COLORREF) {}

void start_update_check() {}
void start_wallet_status_job() {}
void start_balance_job() {}
void publish_toll_record() {}
void start_skrit_inbox() {}
void start_toll_check() {}
void refresh_letters(bool) {}
void fill_account_combo() {}

void choose_pay_as() {}
void update_identity_panel() {}
std::vector<std::string> build_identities() { return {user, "", ""}; }
void paint_identity_row(HDC dc, const RECT& box, const std::wstring& text, int, int) {
    RECT r = box;
    DrawTextW(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}
void paint_spend_line(HDC, const RECT&) {}
bool hit_copy_glyph(POINT, int*) { return false; }
void copy_identity(int) {}
bool hit_refresh_glyph(POINT) { return false; }
bool hit_attachment_chip(POINT) { return false; }
void open_attachment_at(POINT) {}

void migrate_run_value() {}
int apply_rules() { return 0; }
void flush_server_moves() {}
