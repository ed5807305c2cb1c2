// Showing the selected letter: the view's run state, its start, the page file and the navigation to
// it, the plain-text fallback, the payment state of a shown letter (cache, release, lookup) and the
// body fetch. The main window's own pieces (its selection, layout, status line, busy flag) reach
// this layer through LetterViewHooks, which the main window installs at start-up. UI thread only,
// except the two workers, which touch no shared state.
#pragma once

#include "core/hand_over.h"
#include "core/letter.h"
#include "core/worker_messages.h"
#include "mail/gmail_sign_in.h"
#include "mail/mail_settings.h"
#include "view/view_backend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the view needs of the main window. A hook left empty does nothing (or answers false, -1,
// null).
struct LetterViewHooks {
    std::function<bool()> window_exists;
    std::function<Letter*()> selected_letter;  // in current_view_letters; null for none
    std::function<int()> selected_index;       // its index there; -1 for none
    std::function<int()> box;                  // current_box
    std::function<bool()> in_size_move;
    std::function<bool()> net_busy;
    std::function<bool()> action_strip_empty;
    std::function<void()> layout;             // layout_main_window
    std::function<void()> update_action_bar;
    std::function<void(bool host, bool text)> show_panels;  // the view host and edit 1009
    std::function<void(const std::string&)> set_text_box;   // edit 1009's text, UTF-8
    std::function<void()> redraw_list;
    std::function<void()> redraw_view_rect;
    std::function<void(const std::string&)> set_status;
    std::function<void(const Letter&)> sync_letter_flags;  // write a Sent-box copy's marks through
    std::function<void()> save_state;                       // called with state_mutex held
    std::function<bool()> wallet_ready;
    // Posts `message` (core/worker_messages.h) with the record as lParam; false when it could not be
    // posted.
    std::function<bool(unsigned message, void* record)> post;
    // Runs a worker body on a thread of its own; false when no thread could be started.
    std::function<bool(std::function<void()>)> start_worker;
    // Hands an address to the default browser or mail program.
    std::function<void(const std::wstring&)> open_in_shell;
    // Redraws the attachment strip without erasing.
    std::function<void()> redraw_attachment_strip;
    // Opens a saved attachment (UTF-8 path) through the system's attachment policy; "" when opened,
    // else the sentence for the status line.
    std::function<std::string(const std::string&)> open_saved_file;
};

// Run state of the view (UI thread).
struct LetterViewState {
    std::unique_ptr<ViewBackend> backend;
    bool started = false;     // start asked of the backend
    bool ready = false;       // the view can navigate
    bool failed = false;      // set once, never cleared: letters go to the plain-text box
    std::string last_page;    // the page of the letter on screen
    int32_t page_counter = 0;
    std::wstring current_page;  // the address the view was last sent to
    bool pictures_shown = false;
};

extern LetterViewHooks view_hooks;
extern LetterViewState view_state_run;

// Hands a worker's record to the main window through view_hooks.post; false when it was not posted,
// and the record is then freed. Any thread.
template <class T>
bool post_to_main_window(unsigned message, std::unique_ptr<T> record) {
    return hand_over(std::move(record), [message](void* raw) { return view_hooks.post && view_hooks.post(message, raw); });
}

// Payments looked up in this run, in arrival order (sats -1: nothing reached this wallet).
struct VerifiedPayment {
    std::string txid;
    int64_t sats = 0;
};
extern std::vector<VerifiedPayment> verified_payments;
extern std::vector<std::string> pending_payment_checks;

struct PaymentCheckJob {
    std::string txid;
    int64_t asked = 0;
};
struct PaymentCheckResult {
    std::string txid;
    int64_t sats = 0;
    bool ok = false;
};
struct BodyFetchJob {
    std::string uid, folder;
    MailSettings settings;
    bool mark_seen = false;
    uint64_t uid_validity = 0;  // the folder's stored number; 0 checks nothing
    GmailSignIn sign_in{};      // refreshed before the login when it runs out
};
struct BodyFetchResult {
    std::string text, uid, folder, user;
    bool ok = false;
    bool marked_seen = false;
    std::string text_part;  // the letter's plain text part when `text` is its HTML (fetch_letter_body)
};

// The letter view's folders below the data root (narrow, ANSI code page).
std::string view_user_data_folder();
std::string view_page_folder();

// Starts the view on `backend` in `parent` (once per run; later calls do nothing).
void start_letter_view(std::unique_ptr<ViewBackend> backend, void* parent);
// The end of the start: ready, or failed with the status sentence and the letter shown as text.
void on_view_started(ViewStartOutcome outcome);

// Writes view.html from last_page (UTF-8 BOM first); false when it cannot be opened.
bool write_view_page();
// Writes the page and sends the view to a fresh address; "Could not open the letter." on failure.
void navigate_letter_page();

// The view's NavigationStarting and NewWindowRequested events: the policy's answer carried out
// (the main window told, or the address handed to the shell). True when the navigation goes ahead;
// a new window never opens.
bool on_view_navigation(const std::wstring& url, bool url_read, bool user_initiated);
void on_view_new_window(const std::wstring& url, bool url_read, bool user_initiated);

// Shows the selected letter (or empties the reading side); takes state_mutex.
void show_letter();
// True when a letter is selected that offers a calendar date it has not been asked about.
bool can_add_to_calendar(const Letter& letter);
// Starts the payment lookup of a letter when one is due.
void check_payment(Letter& letter);

// A transaction id as the explorer takes it: 64 hex digits.
bool is_txid_text(const std::string& text);

// The workers' work (any thread, no shared state); the thread bodies post the result.
PaymentCheckResult* run_payment_check(const PaymentCheckJob& job);
BodyFetchResult* run_body_fetch(const BodyFetchJob& job);

// The main window's handling of the two results (UI thread; frees the record). The body result is
// applied to the letters of the active account with the same uid and folder; the payment result to
// the letters that name the txid, of which it releases at most one.
void apply_body_fetch_result(BodyFetchResult* result, const std::vector<std::vector<Letter>*>& lists);
void apply_payment_check_result(PaymentCheckResult* result, const std::vector<std::vector<Letter>*>& lists);

// The release rule: the toll wall is on, the letter is an e-mail, held, not pinned, paid at least
// min_sats, and its txid released no other stored letter (letters/toll_credits.h). Caller holds
// state_mutex.
bool payment_releases(const Letter& letter);
