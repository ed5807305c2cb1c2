// Pure pieces of the identity strip in the main window's header band: the balance text, where the
// copy and refresh glyphs sit, their hit tests and the automatic pay-as pick. Any thread; no state.
#pragma once

#include "ui/ui_rect.h"

#include <cstdint>
#include <string>
#include <vector>

// Empty below 0; with `bsv` "%llu.%08llu" of whole coins and the rest, trailing zeros trimmed down to
// one digit after the point, and " bsv"; otherwise the sats and " sats".
std::string spend_balance_text(int64_t sats, bool bsv);

// The copy glyph square (s x s) after text of `text_width` pixels in `text_area`, `gap` right of it,
// pulled back inside the row when it would pass the row's right edge; vertically centred.
UiRect copy_glyph_square(const UiRect& row, const UiRect& text_area, int text_width, int s, int gap);
// The refresh glyph square after the spend label: as the copy glyph, kept `inset` inside the row.
UiRect refresh_glyph_square(const UiRect& row, const UiRect& label_area, int label_width, int s, int gap, int inset);

// The point lies in the rectangle grown by `grow` on every side; false for an empty rectangle.
bool hit_grown(const UiRect& r, int grow, int x, int y);

// The automatic pay-as identity: the first other-host paymail equal (ASCII case-blind) to the
// mailbox user, else the first one, else the house paymail.
std::string pick_pay_as(const std::vector<std::string>& other_paymails, const std::string& mailbox_user,
                        const std::string& house_paymail);

// The periodic pay-as check: unless the user picked `pay_as` and it is still one of theirs (`kept`),
// pay_as becomes `automatic` and pay_picked false. True when either changed, the only case worth
// saving. Caller holds state_mutex.
bool apply_automatic_pay_as(std::string& pay_as, bool& pay_picked, bool kept, const std::string& automatic);
