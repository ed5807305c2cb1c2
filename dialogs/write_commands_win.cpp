/*
 * Connects the write window, the contacts and the draft functions to hooks, so that callers can
 * reach them without including these dialogs. The entries pass their calls on, while the send
 * listener and forget_removed_drafts first test whether the window or its draft is concerned.
 */
#include "dialogs/write_commands_win.h"

#include "core/text_helpers.h"
#include "dialogs/contacts_win.h"
#include "dialogs/write_window_win.h"
#include "letters/letter_jobs.h"
#include "letters/letter_send_state.h"
#include "ui/letter_actions_win.h"
#include "ui/popup_calls_win.h"
#include "ui/theme_win.h"

#include <algorithm>

void install_write_commands() {
    popup_calls.open_contacts_window = [](HWND owner) { open_contacts_window(owner); };
    popup_calls.open_write_window = [](HWND owner, const std::string& to, bool reply, const std::string& subject,
                                       const std::string& body, const std::string& thread) {
        open_write_window(owner, to, reply, subject, body, thread);
    };
    // Reads the global on each call, so the caller gets the present handle and not the one from
    // start-up.
    popup_calls.write_window = [] { return write_window; };
    popup_calls.set_sending_animation = [](bool on) { set_sending_animation(on); };
    skrit_window_calls.sending_animation = [](bool on) { set_sending_animation(on); };
    install_letter_send_listener([](bool running) {
        // The send buttons are disabled while a send runs; with no write window there is nothing
        // to switch.
        if (write_window) enable_send_buttons(write_window, !running);
    });
    popup_calls.close_write_window = [] { close_write_window(); };
    popup_calls.set_write_status = [](const std::string& text) { set_write_status(from_utf8(text)); };
    popup_calls.forget_held_draft = [] { forget_write_draft(); };
    popup_calls.open_draft = [] { open_draft(); };
    popup_calls.save_draft = [] { save_draft(); };
    forget_removed_drafts = [](const std::vector<std::string>& ids) {
        // An empty draft_id means no draft is bound. Otherwise the binding is dropped only when
        // that very draft is among the removed ids.
        if (!draft_id.empty() && std::find(ids.begin(), ids.end(), draft_id) != ids.end()) forget_write_draft();
    };
}
