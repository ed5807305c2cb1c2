// Opening a draft into the write window and saving the window as a draft.
#include "dialogs/write_window_win.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "dialogs/reply_text.h"
#include "mail/compose.h"
#include "ui/controls_win.h"
#include "ui/letter_list_win.h"
#include "ui/letter_views.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/view_state.h"
#include "ui/write_window_ids.h"
#include "view/letter_view.h"

#include <mutex>

namespace {

// Answers -1 when no row is selected; the row > 0 test in save_draft turns that away along with
// row 0.
int selected_ordinal_row(HWND w) {
    return static_cast<int>(SendMessageW(GetDlgItem(w, write_id::ordinal), CB_GETCURSEL, 0, 0));
}

}  // namespace

void open_draft() {
    // Drafts open only from box 4; in another box the index stays -1 and the status line asks for
    // a draft.
    int index = current_box == 4 ? selected_letter_index() : -1;
    std::vector<Letter>& view = current_view_letters();
    if (index < 0 || static_cast<size_t>(index) >= view.size()) {
        set_status("Select a draft.");
        return;
    }
    Draft draft;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        const Draft* found = find_draft(drafts, view[static_cast<size_t>(index)].message_id);
        if (!found) return;
        // Copied while the lock is held, because found points into drafts, which may change once
        // the lock is released.
        draft = *found;
    }
    // The binding below is set only after the window has opened; on failure this function leaves
    // the draft_ values alone.
    if (!open_write_window(main_window, draft.to, true, draft.subject, draft.body)) return;
    draft_id = draft.id;
    draft_sats = draft.sats;
    draft_origin = draft.origin;
    draft_cc = draft.cc;
    draft_cal_date = draft.cal_date;
    draft_cal_sub = draft.cal_sub;
    HWND w = write_window;
    if (write_has_email_layout()) {
        bool missed = false;
        for (const std::string& path : draft.files) {
            std::string error;
            // A file that fails does not stop the rest; the failures are gathered into one message
            // after the loop.
            if (!add_write_file(path, error)) missed = true;
        }
        InvalidateRect(GetDlgItem(w, write_id::file_strip), nullptr, FALSE);
        if (missed) set_status("A file from the draft could not be added.");
    }
    set_dialog_text(w, write_id::sats, draft_sats);
    set_dialog_text(w, write_id::cc, draft_cc);
    set_dialog_text(w, write_id::date, draft_cal_date);
    set_dialog_text(w, write_id::calendar_subject, draft_cal_sub);
    SetWindowTextW(w, L"Draft");
    // A window that already holds the choices selects the draft's ordinal now.
    if (std::vector<OrdChoice>* ords = write_ord_choices(w)) {
        // The draft stores an origin and not a row, so the row is looked up among the choices the
        // window holds at present.
        SendMessageW(GetDlgItem(w, write_id::ordinal), CB_SETCURSEL, ord_row_for_origin(*ords, draft_origin), 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the count field has to be updated by hand.
        update_count_field(w);
    }
}

void save_draft() {
    HWND w = write_window;
    if (!w) {
        set_status("Open a letter to save a draft.");
        return;
    }
    DraftInput in;
    in.to = dialog_text(w, write_id::to);
    in.cc = dialog_text(w, write_id::cc);
    in.cal_date = dialog_text(w, write_id::date);
    in.cal_sub = dialog_text(w, write_id::calendar_subject);
    in.subject = dialog_text(w, write_id::subject);
    in.body = dialog_text(w, write_id::letter);
    // Without a sats control, sats_field keeps its initial value.
    if (GetDlgItem(w, write_id::sats)) in.sats_field = dialog_text(w, write_id::sats);
    int row = selected_ordinal_row(w);
    std::vector<OrdChoice>* ords = write_ord_choices(w);
    // Row 0 is not one of the choices, so row n stands for element n - 1: with three choices, row
    // 3 reads element 2 and row 4 would be refused.
    if (ords && row > 0 && static_cast<size_t>(row) <= ords->size()) in.chosen_origin = (*ords)[static_cast<size_t>(row) - 1].origin;
    in.skrit_layout = !write_has_email_layout();
    if (!in.skrit_layout)
        for (const struct WriteFile& f : write_files) in.files.push_back(f.path);
    // Filled by position, so the order here must match the members of DraftBinding.
    DraftBinding bound{draft_id, draft_sats, draft_origin, draft_cc, draft_cal_date, draft_cal_sub};
    std::optional<Draft> draft = make_draft(in, bound, random_hex16(), rfc2822_now());
    // An empty result ends the save before drafts, the binding or the window title is touched.
    if (!draft) {
        set_status("Nothing to save.");
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        bound = store_draft(drafts, *draft, in.skrit_layout);
        save_state();
    }
    // The window takes over the binding that store_draft returned, so the next save starts from
    // the draft just stored.
    draft_id = bound.id;
    draft_sats = bound.sats;
    draft_origin = bound.origin;
    draft_cc = bound.cc;
    draft_cal_date = bound.cal_date;
    draft_cal_sub = bound.cal_sub;
    // Drafts are listed in box 4, so the list is rebuilt only when that box is on show.
    if (current_box == 4) {
        rebuild_letter_list();
        show_letter();
    }
    set_status("Draft saved.");
    SetWindowTextW(w, L"Draft");
}
