/*
 * Carries out the list commands on the UI thread: find the letters under state_mutex, change them
 * through the plain functions of letter_actions.h, save, then redraw and set the status line. The
 * pointers that collect gives reach into the current view, so they stay inside the locked block,
 * and only indexes, counts or server moves are carried out of it. In some boxes a change must also
 * be written through to the stored lists. Trashing goes one step further: a detached worker makes
 * the server moves and, on failure, posts an owned string back for show_posted_text.
 */
#include "ui/letter_actions_win.h"

#include <memory>
#include <mutex>
#include <thread>

#include "core/account.h"
#include "core/app_state.h"
#include "core/post_owned_win.h"
#include "core/search_list.h"
#include "core/state_writer.h"
#include "letters/calendar_notice.h"
#include "mail/header_decode.h"
#include "mail/gmail_sign_in.h"
#include "mail/mail_settings.h"
#include "ui/box_switch_win.h"
#include "ui/letter_actions.h"
#include "ui/letter_list_win.h"
#include "ui/letter_views.h"
#include "ui/main_window_parts_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/view_state.h"

namespace {

// The stored lists a copy's change is written to.
std::vector<std::vector<Letter>*> stored_lists() { return {&live_letters, &sent_letters, &skrit_letters, &parked_letters}; }

// In these boxes a change to the view's letter alone would not reach the stored lists, so the
// commands follow it with a write-through.
bool box_shows_copies() { return current_box == 3 || current_box == 5 || current_box == 6; }

// The letters an action works on, as pointers into the current view; `indexes` (when given) gets
// their places in it.
std::vector<Letter*> collect(const std::function<bool(const Letter&)>& test, std::vector<uint64_t>* indexes = nullptr) {
    // `view` is a reference, so the pointers last only until the view is rebuilt or resized.
    // Callers must hold state_mutex and finish with them before any refresh.
    std::vector<Letter>& view = current_view_letters();
    std::vector<Letter*> out;
    std::vector<uint64_t> found = collect_letters(view, row_map, selected_letter_index(), test);
    for (uint64_t i : found) out.push_back(&view[i]);
    if (indexes) *indexes = std::move(found);
    return out;
}

// Rebuilds the whole list, for changes such as removed drafts; refresh_rows serves when just the
// marks of known letters changed.
void refresh_list() {
    rebuild_letter_list();
    show_letter();
}

// The rows of the changed letters only, then the letter view.
void refresh_rows(const std::vector<uint64_t>& changed) {
    refresh_letter_rows(changed);
    show_letter();
}

// Shared body of the three mark commands. The draft text is shown in box 4, where nothing is
// changed.
void toggle_mark(LetterMark mark, const char* set_text, const char* cleared_text, const char* draft_text) {
    if (current_box == 4) {
        set_status(draft_text);
        return;
    }
    bool set;
    std::vector<uint64_t> changed;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // The test accepts every letter, so the ticked ones are taken, or else the selected one.
        // `changed` outlives the lock because it holds indexes, not pointers.
        std::vector<Letter*> letters = collect([](const Letter&) { return true; }, &changed);
        if (letters.empty()) {
            set_status("Select a letter.");
            return;
        }
        set = toggle_mark_on(letters, mark);
        if (box_shows_copies())
            for (Letter* l : letters) spread_marks(*l, stored_lists());
        // Saved after the write-through and still under the lock, so the saved state has the
        // copies and the stored letters in agreement.
        save_state();
    }
    refresh_rows(changed);
    set_status(set ? set_text : cleared_text);
}

// Runs on the worker thread, so it does not touch the status line itself but posts the text to the
// window. Success posts nothing, as trash_selected has already shown its sentence.
void trash_on_server(std::unique_ptr<TrashJob> job) {
    std::string error = run_trash_job(*job);
    if (error.empty() || !main_window) return;
    post_owned(main_window, kStatusTextMessage, std::make_unique<std::string>(std::move(error)));
}

// Takes over the raw pointer that trash_selected lets go of; from here the job is freed on every
// path.
void trash_worker(TrashJob* job) { trash_on_server(std::unique_ptr<TrashJob>(job)); }

}  // namespace

void show_posted_text(LPARAM lp) {
    // Ownership is taken before anything else, so the string is freed even if set_status throws. A
    // given message must be handled just once.
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
    if (text) set_status(*text);
}

void restore_held() {
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        std::vector<Letter*> letters;
        // Boxes 3 and 4 collect nothing, so there the command ends with the "Select a held
        // letter." sentence.
        if (current_box != 3 && current_box != 4) letters = collect(is_restorable_held);
        if (letters.empty()) {
            set_status("Select a held letter.");
            return;
        }
        for (Letter* l : letters) {
            take_from_held(*l);
            // The write-through comes after take_from_held, since spread_marks copies whatever the
            // letter holds at that moment.
            if (box_shows_copies()) spread_marks(*l, stored_lists());
        }
        save_state();
        if (search_list_shown) leave_search_list();
    }
    switch_box(0);
    set_status("Moved back to the inbox.");
}

// Works as a toggle: when the selected letter is already held, the command becomes restore_held,
// even if other letters are ticked.
void move_to_held() {
    if (current_box == 4) {
        set_status("A draft stays in Drafts.");
        return;
    }
    size_t count;
    std::vector<uint64_t> changed;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        int selected = selected_letter_index();
        if (selected >= 0 && current_view_letters()[static_cast<size_t>(selected)].held) {
            // restore_held locks state_mutex again while it is held here, which works because the
            // mutex is recursive. With a plain std::mutex this call would be undefined behaviour.
            restore_held();
            return;
        }
        std::vector<Letter*> letters = collect(may_move_to_held, &changed);
        if (letters.empty()) {
            set_status("That letter stays where it is.");
            return;
        }
        for (Letter* l : letters) {
            put_in_held(*l);
            if (box_shows_copies()) spread_marks(*l, stored_lists());
        }
        // Counted inside the lock, as `letters` ends with the block.
        count = letters.size();
        save_state();
    }
    refresh_rows(changed);
    set_status(count == 1 ? "Moved to Held." : "Moved the ticked letters to Held.");
}

void toggle_flag() { toggle_mark(LetterMark::flagged, "Flagged.", "Unflagged.", "A draft is not flagged."); }

void toggle_favourite() {
    toggle_mark(LetterMark::favourite, "Added to favourites.", "Removed from favourites.", "A draft is not a favourite.");
}

void toggle_high_priority() {
    toggle_mark(LetterMark::high_pri, "Marked high priority.", "Cleared high priority.", "A draft has no priority.");
}

void trash_selected() {
    if (current_box == 4) {
        remove_drafts();
        return;
    }
    // In box 2 the same command restores, and the flag goes on to the worker so that the server
    // move runs in the same direction.
    bool restore = current_box == 2;
    std::vector<ServerMove> moves;
    size_t count;
    std::vector<uint64_t> changed;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        std::vector<Letter*> letters = collect([](const Letter&) { return true; }, &changed);
        if (letters.empty()) {
            set_status("Pick a letter.");
            return;
        }
        // Outside the boxes that show copies trash_letters leaves `stored` alone, so the parked
        // letters behind a search list are handed over separately to get the new value.
        std::vector<Letter>* parked = search_list_shown && !skrit_mode ? &parked_letters : nullptr;
        moves = trash_letters(letters, !restore, box_shows_copies(), stored_lists(), parked, skrit_mode);
        count = letters.size();
        save_state();
    }
    set_status(restore ? "Restored." : count == 1 ? "Moved to Trash." : "Moved the ticked letters to Trash.");
    refresh_rows(changed);
    // No moves means there is nothing for the server, as in Skrit mode or when no letter has a
    // uid, so no thread is started.
    if (moves.empty()) return;
    auto job = std::make_unique<TrashJob>();
    {
        // The worker gets its own settings and sign-in, copied under the lock, so it need not read
        // the shared ones while the UI thread may change them.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        job->settings = make_mail_settings();
        job->sign_in = take_gmail_sign_in();
    }
    job->moves = std::move(moves);
    job->restore = restore;
    try {
        // std::thread throws when no thread can be started. The job is released only after the
        // start, so on that path `job` still owns it and frees it; once started, the worker owns
        // it and this function must not read it.
        std::thread(trash_worker, job.get()).detach();
        job.release();
    } catch (...) {
        // the local change is saved; only the server keeps its old place
        set_status(restore ? "Restore on the server failed. No worker could be started."
                           : "Trash on the server failed. No worker could be started.");
    }
}

void remove_drafts() {
    std::vector<std::string> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        std::vector<Letter>& view = current_view_letters();
        // Walks the listed rows, so a ticked draft that the list does not show is left alone.
        for (uint64_t i : row_map)
            if (i < view.size() && view[i].ticked) ids.push_back(view[i].message_id);
        if (ids.empty()) {
            int selected = selected_letter_index();
            if (selected < 0) {
                set_status("Pick a draft.");
                return;
            }
            ids.push_back(view[static_cast<size_t>(selected)].message_id);
        }
        remove_drafts_by_id(drafts, ids);
        // An empty std::function throws when called, hence the test. Told under the lock, before
        // the save.
        if (forget_removed_drafts) forget_removed_drafts(ids);
        save_state();
    }
    // Removing drafts shifts the places of those behind them, so single rows cannot be refreshed
    // by index here.
    refresh_list();
    set_status(ids.size() == 1 ? "Draft removed." : "Drafts removed.");
}

// Works on the one letter at `index`, and ticks on other letters play no part.
void file_letter(int index, int how, const std::string& shelf_id) {
    if (current_box == 4) {
        set_status("A draft stays in Drafts.");
        return;
    }
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        std::vector<Letter>& view = current_view_letters();
        if (index < 0 || static_cast<size_t>(index) >= view.size()) {
            set_status("Select a letter.");
            return;
        }
        Letter& l = view[static_cast<size_t>(index)];
        text = file_letter_marks(l, how, shelf_id);
        // A draft can also turn up outside box 4. file_letter_marks has refused it unchanged, so
        // nothing is spread or saved.
        if (l.folder == "draft") {
            set_status(text);
            return;
        }
        spread_filing(l);
        save_state();
    }
    refresh_list();
    if (main_window) layout_main_window(main_window);
    set_status(text);
}

void add_calendar_notice() {
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        int i = selected_letter_index();
        std::vector<Letter>& view = current_view_letters();
        if (i < 0 || static_cast<size_t>(i) >= view.size()) return;
        Letter& l = view[static_cast<size_t>(i)];
        // May fill in `cal_date` and `cal_sub` from the body, so it has to come before both are
        // read below.
        if (!take_calendar_from_body(l)) {
            set_status("That letter has no calendar date.");
            return;
        }
        // The notice's own subject is preferred; the letter's subject is the fallback, decoded
        // first because a header may hold encoded words.
        std::string text = clean_calendar_subject(l.cal_sub.empty() ? decode_encoded_words(l.subject) : l.cal_sub);
        merge_calendar_note(calendar_notes, l.cal_date, text);
        // Set only once the note is merged; a letter without a date returns earlier and keeps its
        // old value.
        l.cal_asked = true;
        spread_filing(l);
        save_state();
    }
    if (main_window) layout_main_window(main_window);
    set_status("Added to the calendar.");
}
