// Stand-ins for the main window's own pieces that later work builds (the identity panel, the
// start-up migration). Each does the least that keeps the window usable: flat painting, no jobs. The
// letter view's stand-ins are in view/, the mail jobs' in mail/, the toll and Skrit jobs' in letters/.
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

void migrate_run_value() {}
