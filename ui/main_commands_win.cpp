/*
 * Turns the main window's command ids into actions on the current box, mode and selected row.
 * on_main_command picks a handler and reports whether it knew the id; the handlers change saved
 * state under state_mutex and leave mailbox fetches to start_mail_check, page_letters or
 * start_search_more. Other windows are reached through popup_calls, whose entries may be unset and
 * are therefore tested before each call.
 */
#include "ui/main_commands_win.h"

#include "core/app_state.h"
#include "core/search_list.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "letters/held_reply.h"
#include "letters/letter_jobs.h"
#include "mail/compose.h"
#include "mail/mail_check.h"
#include "paymail/identity_helpers.h"
#include "ui/box_switch_win.h"
#include "ui/letter_list_win.h"
#include "ui/letter_views.h"
#include "ui/mail_check_start_win.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"
#include "ui/popup_calls_win.h"
#include "ui/search_start_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/view_state.h"
#include "ui/wallet_jobs.h"
#include "ui/wallet_jobs_win.h"
#include "view/letter_view.h"
#include "wallet/connect.h"
#include "wallet/session_ops.h"

#include <commctrl.h>

#include <functional>
#include <mutex>

namespace {

// One command serves both ways, chosen by whether the wallet session is ready.
void connect_or_disconnect() {
    if (tw_vorn_is_ready()) {
        tw_vorn_disconnect();
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            // Cleared and saved under one lock, so the stored state does not keep the pay address
            // of the ended session.
            pay_as.clear();
            pay_picked = false;
            save_state();
        }
        spend_address.clear();
        spend_sats = -1;
        update_identity_panel();
        // letter_in_view hides Skrit letters once the wallet is not ready, so the rows must be
        // worked out again after the disconnect.
        rebuild_letter_list();
        show_letter();
        set_status(std::string("Disconnected."));
        return;
    }
    // A second click while the first connect is still waiting starts no second job.
    if (connect_busy) return;
    connect_busy = true;
    set_status(std::string("Waiting for Vorn."));
    start_connect_job();
}

// Points into the view list itself, so the caller holds state_mutex and copies the letter before
// the list can change. A row without a letter behind it gives null.
const Letter* selected_letter() {
    const int index = selected_letter_index();
    std::vector<Letter>& view = current_view_letters();
    if (index < 0 || static_cast<size_t>(index) >= view.size()) return nullptr;
    return &view[static_cast<size_t>(index)];
}

void reply_to_selected(HWND window) {
    // A draft is opened for editing, since there is nothing to answer.
    if (current_box == 4) {
        if (popup_calls.open_draft) popup_calls.open_draft();
        return;
    }
    Letter letter;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        const Letter* l = selected_letter();
        if (!l) {
            set_status(std::string("Select a letter."));
            return;
        }
        // The copy lets the calls below run without the lock and without a pointer into a list
        // that may be rebuilt.
        letter = *l;
    }
    if (!popup_calls.reply_address || !popup_calls.open_write_window) return;
    // For a letter the user sent, the reply goes to its recipient, not back to the user.
    const std::string address =
        popup_calls.reply_address(letter.outgoing || letter.sent_copy ? letter.to : letter.from);
    if (address.find('@') == std::string::npos) {
        set_status(std::string("That letter has no address to reply to."));
        return;
    }
    const bool skrit = letter.folder == "skrit";
    // Without the hook the subject is used unchanged; likewise the quote below stays empty without
    // its own.
    const std::string subject = popup_calls.reply_subject ? popup_calls.reply_subject(letter.subject, skrit) : letter.subject;
    const std::string quote = popup_calls.quote_body ? popup_calls.quote_body(letter, skrit) : std::string();
    // a Skrit has no Message-ID thread; an e-mail reply carries the one of the letter answered
    const std::string thread = skrit ? std::string() : reply_headers(letter.message_id, letter.references, letter.in_reply);
    popup_calls.open_write_window(window, address, true, subject, quote, thread);
}

void write(HWND window) {
    // With no draft selected the Drafts box starts a new letter like any other box.
    if (current_box == 4 && selected_letter_index() >= 0) {
        if (popup_calls.open_draft) popup_calls.open_draft();
        return;
    }
    const bool open = popup_calls.write_window && popup_calls.write_window();
    // The held draft is dropped when no write window is open; an open window keeps its own.
    if (!open && popup_calls.forget_held_draft) popup_calls.forget_held_draft();
    if (popup_calls.open_write_window) popup_calls.open_write_window(window, {}, false, {}, {}, {});
}

// Reload (main_id::reload), and the page size (main_id::page_size) after it changed.
void reload(bool page_size_changed) {
    // Tested before the mode and the box, because search results replace the inbox list while they
    // are shown.
    if (search_list_shown) {
        // The page index counts in units of the page size: page 3 starts at match 150 with pages
        // of 50 but at 600 with pages of 200, so it goes back to 0.
        search_page = 0;
        start_search_more();
    } else if (skrit_mode) {
        // A new page size asks for no new Skrit read; the letters at hand are just listed again.
        if (!page_size_changed) {
            start_skrit_inbox();
        } else {
            rebuild_letter_list();
            show_letter();
        }
    } else if (current_box == 3) {
        // Starting fresh also drops the cursor stack, whose steps were made with the earlier page
        // size.
        start_mail_check(kCheckSent, true);
    } else {
        start_mail_check(pull_mode(), true);
    }
}

void on_page_size(HWND combo) {
    const LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // Entry 0 gives 50 and entry 2 gives 200; anything else, CB_ERR for no selection included,
        // gives 100.
        page_n = entry == 0 ? 50 : entry == 2 ? 200 : 100;
        save_state();
    }
    // While a mailbox job runs, start_mail_check returns at once, so the new size takes effect
    // with the next check.
    reload(true);
}

void held_respond(HWND window) {
    HeldReplyView view;
    view.main_window = window;
    view.box = current_box;
    // In Skrit mode the row would index a Skrit list, so it is passed as no selection.
    view.selected = skrit_mode ? -1 : selected_letter_index();
    const std::string text = send_held_reply(view);
    // An empty text leaves the status line as it was.
    if (!text.empty()) set_status(text);
}

}  // namespace

bool on_main_command(HWND window, WPARAM wp, LPARAM lp) {
    const int id = LOWORD(wp);
    const int code = HIWORD(wp);
    // Skips an entry that is unset; calling an empty std::function would throw.
    auto call = [window](const std::function<void(HWND)>& open) {
        if (open) open(window);
    };
    switch (id) {
    case main_id::connect:
        connect_or_disconnect();
        return true;
    case main_id::write:
        write(window);
        return true;
    case main_id::refresh:
        if (current_box == 4) {
            rebuild_letter_list();
            set_status(std::string("Drafts are saved on this PC."));
        } else {
            // False in the Sent box, so Refresh there reads the page being shown again; elsewhere
            // it is true, and the inbox goes back to its newest page.
            refresh_letters(current_box != 3);
        }
        return true;
    case main_id::close:
        DestroyWindow(window);
        return true;
    case main_id::contacts:
        call(popup_calls.open_contacts_window);
        return true;
    case main_id::search:
        // In Skrit mode the command does nothing but still counts as handled.
        if (!skrit_mode) call(popup_calls.open_search_window);
        return true;
    case main_id::email_mode:
        set_skrit_view(false);
        return true;
    case main_id::skrit_mode:
        set_skrit_view(true);
        return true;
    case main_id::older_page:
        page_letters(true);
        return true;
    case main_id::newer_page:
        page_letters(false);
        return true;
    case main_id::page_size:
        // A combo box also sends codes for focus and for opening its list; without this test each
        // of them would trigger a reload. `lp` carries the combo's own handle.
        if (code == CBN_SELCHANGE) on_page_size(reinterpret_cast<HWND>(lp));
        return true;
    case main_id::reply:
    case main_id::reply_letter:
        reply_to_selected(window);
        return true;
    case main_id::save_draft:
        if (popup_calls.save_draft) popup_calls.save_draft();
        return true;
    case main_id::reload:
        reload(false);
        return true;
    case main_id::held_respond:
        held_respond(window);
        return true;
    }
    // Tells the caller that the id is not one of these, so it can handle the message itself.
    return false;
}
