/*
 * Shows the selected letter and keeps the page on screen in step with two background lookups.
 * show_letter settles the letter's payment state, builds its page and compares that with the last
 * one; a changed page is written to disk and navigated to, or goes to a text box when the view
 * failed to start. Body and payment workers run on copied job records and post their results,
 * which the apply functions write into the letter lists under state_mutex before calling
 * show_letter again. Flags on the letter and a list of pending txids keep repeated showings from
 * starting the same work twice.
 */
#include "view/letter_view.h"

#include "core/app_state.h"
#include "core/charset.h"
#include "core/data_root.h"
#include "core/state_file.h"
#include "core/text_helpers.h"
#include "letters/calendar_notice.h"
#include "letters/explorer_readers.h"
#include "letters/toll_credits.h"
#include "mail/body_fetch.h"
#include "mail/imap_folder_ops.h"
#include "view/attachment_strip.h"
#include "view/letter_page.h"
#include "view/page_plain_text.h"
#include "view/page_text.h"
#include "view/payment_note.h"
#include "view/remote_content.h"
#include "view/view_paths.h"
#include "view/view_policy.h"
#include "view/view_settings.h"
#include "wallet/session_ops.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>

LetterViewHooks view_hooks;
LetterViewState view_state_run;
std::vector<VerifiedPayment> verified_payments;
std::vector<std::string> pending_payment_checks;

namespace {

bool window_exists() { return view_hooks.window_exists && view_hooks.window_exists(); }
bool in_size_move() { return view_hooks.in_size_move && view_hooks.in_size_move(); }
int current_box_of_view() { return view_hooks.box ? view_hooks.box() : 0; }
void run(const std::function<void()>& f) {
    if (f) f();
}
void status(const std::string& text) {
    if (view_hooks.set_status) view_hooks.set_status(text);
}
void show_panels(bool host, bool text) {
    if (view_hooks.show_panels) view_hooks.show_panels(host, text);
}


bool start_worker(std::function<void()> body) { return view_hooks.start_worker && view_hooks.start_worker(std::move(body)); }

// A message without a record.
void post(unsigned message) {
    if (view_hooks.post) view_hooks.post(message, nullptr);
}

// Callers set body_fetched before calling, since a failed start clears it here. Everything the
// worker needs is copied into the job under state_mutex, so the thread never reads the live
// settings or the letter. show_letter already holds that mutex, which works because it is
// recursive.
void start_body_worker(Letter& letter, bool mark_seen) {
    // The worker's closure owns the job: a worker that never runs frees it too.
    auto job = std::make_shared<BodyFetchJob>();
    job->uid = letter.uid;
    job->folder = folder_or_inbox(letter.folder);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        job->settings = make_mail_settings();
        job->sign_in = take_gmail_sign_in();
        job->uid_validity = stored_folder_validity(job->folder);
    }
    job->mark_seen = mark_seen;
    const bool started = start_worker([job] {
        post_to_main_window(kBodyFetchMessage, std::unique_ptr<BodyFetchResult>(run_body_fetch(*job)));
    });
    if (!started) letter.body_fetched = false;  // the next showing tries again
}

// Releases the letter for its own payment note: the txid is recorded as what paid it, so no other
// letter (on any path) is released by it again.
void release_by_note(Letter& letter) {
    letter.held = false;
    letter.released = true;
    letter.paid = letter.pay_tx;
}

}  // namespace

std::string view_user_data_folder() { return data_root() + "\\pennart\\webview"; }
std::string view_page_folder() { return data_root() + "\\pennart\\page"; }

// The started flag goes up before anything else, so a second call returns without replacing the
// running backend. The shared parent folder is made before the two folders inside it.
void start_letter_view(std::unique_ptr<ViewBackend> backend, void* parent) {
    LetterViewState& v = view_state_run;
    if (v.started) return;
    v.started = true;
    v.backend = std::move(backend);
    make_folder(data_root() + "\\pennart");
    make_folder(view_user_data_folder());
    make_folder(view_page_folder());
    v.backend->start(parent, ansi_to_wide(view_user_data_folder()), from_utf8(view_host_name),
                     ansi_to_wide(view_page_folder()), on_view_started);
}

// Before this call show_letter only stores its page in last_page. Success therefore navigates to
// what is waiting there, while failure sends the letter through show_letter again for the text
// box.
void on_view_started(ViewStartOutcome outcome) {
    LetterViewState& v = view_state_run;
    if (outcome.stage != ViewStartOutcome::Stage::ready || !window_exists()) {
        v.failed = true;
        v.ready = false;
        if (outcome.stage == ViewStartOutcome::Stage::no_controller) {
            status("The letter view did not start.");
        } else {
            char code[16];
            // The cast prints a negative code as its eight hex digits, so -1 reads FFFFFFFF; with
            // the closing null that fits the buffer.
            std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(outcome.code));
            status(std::string("Pictures need the Edge WebView2 runtime (") + code + ").");
        }
        // With failed set, show_letter fills the text box only when the page differs from
        // last_page, so an unchanged letter would otherwise never reach it.
        v.last_page.clear();  // shown again, now as text
        show_letter();
        return;
    }
    v.ready = true;
    v.backend->set_visible(true);
    show_panels(true, false);
    navigate_letter_page();
}

// A short write or a failed close also gives false, so the view is not sent to a cut-off page.
// Each call stands left of its &&, so the file is closed even after an earlier write failed.
bool write_view_page() {
    make_folder(data_root() + "\\pennart");
    make_folder(view_page_folder());
    std::FILE* f = std::fopen((view_page_folder() + "\\view.html").c_str(), "wb");
    if (!f) return false;
    const std::string text = ensure_utf8(view_state_run.last_page);
    bool ok = std::fwrite("\xEF\xBB\xBF", 1, 3, f) == 3;
    ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

void navigate_letter_page() {
    LetterViewState& v = view_state_run;
    // A page that arrives before the view is ready stays in last_page, and on_view_started calls
    // here again.
    if (!v.ready || !v.backend || v.last_page.empty()) return;
    if (!write_view_page()) {
        status("Could not open the letter.");
        return;
    }
    // The file name stays the same, so the counter makes each address new: n=1, then n=2.
    // current_page is set before navigate because on_view_navigation hands it to the policy to
    // judge the navigation that follows.
    ++v.page_counter;
    v.current_page = internal_prefix() + L"view.html?n=" + std::to_wstring(v.page_counter);
    v.backend->navigate(v.current_page);
}

namespace {

// Only go_ahead gives true. The picture and calendar answers are posted as messages, so their work
// runs later and not inside the view's own event.
bool carry_out(NavigationAnswer answer, const std::wstring& url) {
    switch (answer) {
    case NavigationAnswer::go_ahead:
        return true;
    case NavigationAnswer::cancel_show_pictures:
        post(kShowPicturesMessage);
        break;
    case NavigationAnswer::cancel_add_calendar:
        post(kAddCalendarMessage);
        break;
    case NavigationAnswer::cancel_open_shell:
        if (view_hooks.open_in_shell) view_hooks.open_in_shell(url);
        break;
    case NavigationAnswer::cancel:
        break;
    }
    return false;
}

}  // namespace

bool on_view_navigation(const std::wstring& url, bool url_read, bool user_initiated) {
    return carry_out(navigation_answer(url, url_read, user_initiated, view_state_run.current_page), url);
}

void on_view_new_window(const std::wstring& url, bool url_read, bool user_initiated) {
    // The return value is dropped: even go_ahead opens nothing here.
    carry_out(new_window_answer(url, url_read, user_initiated), url);
}

bool can_add_to_calendar(const Letter& l) {
    return is_calendar_date(l.cal_date) && !l.cal_asked && !l.outgoing && !l.sent_copy && l.folder != "draft";
}

bool is_txid_text(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// min_sats must be above 0, or a letter with no known payment (pay_real 0) would pass the
// comparison. With min_sats 100, a pay_real of 99 keeps the letter held and 100 releases it; -1,
// the mark for a payment that brought nothing, never passes.
bool payment_releases(const Letter& l) {
    // A Skrit letter is paid by its own transaction or its own asked amount (the Skrit inbox), never
    // by a note in its text.
    return mail_wall && min_sats > 0 && l.held && !l.pinned && !is_skrit(l) && l.pay_real >= min_sats &&
           !txid_credited_elsewhere(l.pay_tx, l);
}

void check_payment(Letter& letter) {
    if (letter.pay_tx.empty() || letter.outgoing || letter.sent_copy || !window_exists()) return;
    if (!view_hooks.wallet_ready || !view_hooks.wallet_ready()) return;
    // A found amount is kept with the letter: it is looked up once.
    if (letter.pay_real != 0) return;
    if (!is_txid_text(letter.pay_tx)) return;  // nothing the explorer could answer
    auto& pending = pending_payment_checks;
    // Letters naming the same txid share one lookup, as its result is applied to each of them. A
    // txid stays in this list after a successful answer, so it is asked about once per run; a
    // failed lookup or a worker that did not start takes it out again.
    if (std::find(pending.begin(), pending.end(), letter.pay_tx) != pending.end()) return;
    pending.push_back(letter.pay_tx);
    auto job = std::make_shared<PaymentCheckJob>(PaymentCheckJob{letter.pay_tx, letter.pay_sats});
    const bool started = start_worker([job] {
        post_to_main_window(kPaymentCheckMessage, std::unique_ptr<PaymentCheckResult>(run_payment_check(*job)));
    });
    if (!started) {
        pending.erase(std::remove(pending.begin(), pending.end(), letter.pay_tx), pending.end());
    }
}

void show_letter() {
    if (!window_exists()) return;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    LetterViewState& v = view_state_run;
    Letter* letter = view_hooks.selected_letter ? view_hooks.selected_letter() : nullptr;
    const bool strip_empty = !view_hooks.action_strip_empty || view_hooks.action_strip_empty();
    // The layout runs when the action strip and the selection disagree: the strip is empty though
    // a letter is shown, or filled though none is. A missing hook counts as an empty strip.
    if (strip_empty == (letter != nullptr) || (letter && can_add_to_calendar(*letter))) run(view_hooks.layout);

    if (!letter) {
        const bool had_chips = clear_shown_attachments();
        v.last_page.clear();
        v.pictures_shown = false;
        if (!in_size_move()) {
            if (v.backend) v.backend->set_visible(false);
            show_panels(false, false);
            run(view_hooks.redraw_view_rect);
        }
        run(view_hooks.update_action_bar);
        if (had_chips) run(view_hooks.layout);
        return;
    }
    if (!in_size_move()) {
        if (v.backend) v.backend->set_visible(true);
        // Until the start has failed the view host is shown, even while the view is still
        // starting.
        show_panels(!v.failed, v.failed);
    }
    run(view_hooks.update_action_bar);

    if (!is_skrit(*letter)) {
        const std::string old_tx = letter->pay_tx;
        parse_payment_note(*letter, "", letter->body);
        // An amount belongs to one txid; kept across a change, it could release the letter on
        // another payment's sats.
        if (letter->pay_tx != old_tx) letter->pay_real = 0;
    }
    if (letter->pay_real == 0 && !letter->pay_tx.empty()) {
        // The newest result for the txid decides and the search stops there. When the letter names
        // an amount, a larger cached one is not taken over: with pay_sats 500, 400 is copied and
        // 900 is not.
        for (auto it = verified_payments.rbegin(); it != verified_payments.rend(); ++it) {
            if (it->txid != letter->pay_tx) continue;
            if (letter->pay_sats <= 0 || it->sats <= letter->pay_sats) letter->pay_real = it->sats;
            break;
        }
    }
    // This runs after the cached amount is filled in, which it tests, and before the page is
    // built, so a letter released now is shown without its hold.
    if (payment_releases(*letter)) {
        release_by_note(*letter);
        run(view_hooks.save_state);
        run(view_hooks.redraw_list);
    }
    // Worked out after the release step, because a held letter never counts as showing pictures,
    // even when its key is on the allowed list.
    v.pictures_shown =
        !letter->held && std::find(pictures_allowed.begin(), pictures_allowed.end(), letter_key(*letter)) !=
                             pictures_allowed.end();
    check_payment(*letter);

    const std::string page = build_letter_page(letter);
    // An unchanged page is left alone once the view is ready or has failed. While it is still
    // starting, the page is only stored.
    if (page != v.last_page || !(v.ready || v.failed)) {
        const bool changed = page != v.last_page;
        v.last_page = page;
        if (v.ready) {
            if (changed) navigate_letter_page();
        } else if (v.failed) {
            show_panels(false, true);
            if (view_hooks.set_text_box) view_hooks.set_text_box(letter_plain_text(page));
        }
    }

    const int box = current_box_of_view();
    // Drafts, Skrit letters and the Sent box show no attachment chips.
    const auto drop_chips = [] {
        if (clear_shown_attachments()) run(view_hooks.layout);
    };
    if (box == 4) {
        drop_chips();
        return;
    }
    if (skrit_mode || is_skrit(*letter)) {
        if (letter->unread) {
            letter->unread = false;
            if (box == 3 && view_hooks.sync_letter_flags) view_hooks.sync_letter_flags(*letter);
            run(view_hooks.save_state);
            run(view_hooks.redraw_list);
        }
        drop_chips();
        return;
    }
    const bool busy = view_hooks.net_busy && view_hooks.net_busy();
    if (box == 3) {
        drop_chips();
        if (letter->body_fetched || letter->uid.empty() || busy) return;
        // Set before the worker starts, because start_body_worker puts it back to false when no
        // thread could be started.
        letter->body_fetched = true;
        start_body_worker(*letter, false);
        return;
    }
    const bool had_chips = !shown_attachments.empty();
    fetch_attachment_list(letter, view_hooks.selected_index ? view_hooks.selected_index() : -1);
    // Chips that appear or vanish change the layout; if there were some before and after, a redraw
    // of the strip is enough.
    if (had_chips != !shown_attachments.empty())
        run(view_hooks.layout);
    else if (had_chips)
        run(view_hooks.redraw_attachment_strip);
    if (letter->body_fetched || letter->uid.empty() || letter->outgoing || busy) return;
    letter->body_fetched = true;
    // A complete HTML body needs no fetch, and body_fetched stays set so later showings skip the
    // question.
    if (!letter->body.empty() && html_is_complete(letter->body)) return;
    start_body_worker(*letter, letter->unread && !letter->sent_copy);
}

// The caller owns the returned record. ok stays false for a missing address, a malformed txid or
// an unanswered lookup, and such a txid may be asked about again.
PaymentCheckResult* run_payment_check(const PaymentCheckJob& job) {
    auto* result = new PaymentCheckResult{job.txid, 0, false};
    const std::string address = tw_vorn_app_address(0);
    if (address.empty() || !is_txid_text(job.txid)) return result;
    int64_t sats = 0;
    bool found = false;
    // Only the outputs that paid this wallet's toll address count.
    if (woc_read_tx(address, job.txid, sats, found) && found) {
        result->ok = true;
        result->sats = sats;
    }
    return result;
}

BodyFetchResult* run_body_fetch(const BodyFetchJob& job) {
    auto* result = new BodyFetchResult;
    result->uid = job.uid;
    result->folder = job.folder;
    result->user = job.settings.user;
    // Settings and sign-in are copied because the job is const and the refresh may change them.
    MailSettings settings = job.settings;
    GmailSignIn sign_in = job.sign_in;
    std::string body;
    std::string error = refresh_sign_in(sign_in, settings);
    if (error.empty())
        error = fetch_letter_body(settings, job.folder, job.uid, body, nullptr, job.uid_validity, &result->text_part);
    result->ok = error.empty();
    result->text = result->ok ? body : error;
    // Marking as seen comes after a successful fetch, and its failure leaves the fetch a success:
    // marked_seen stays false and the letter stays unread.
    if (result->ok && job.mark_seen && is_uid_text(job.uid)) {
        std::string answer;
        LetterRequest request;
        request.action = LetterAction::mark_seen;
        request.uid = job.uid;
        result->marked_seen = imap_run_in_folder(settings, job.folder, request, answer, job.uid_validity).empty();
    }
    return result;
}

// The record is freed on every return. Every matching copy in the lists is updated, and a failed
// fetch still sets body_fetched, so showing the letter again does not repeat the error in a loop.
void apply_body_fetch_result(BodyFetchResult* result, const std::vector<std::vector<Letter>*>& lists) {
    if (!result) return;
    std::unique_ptr<BodyFetchResult> own(result);
    bool matched = false, short_body = false;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // A result for another account (the user switched meanwhile) touches nothing.
        if (result->uid.empty() || result->user != user) return;
        for (std::vector<Letter>* list : lists) {
            for (Letter& l : *list) {
                if (is_skrit(l) || l.folder == "draft" || l.uid != result->uid ||
                    folder_or_inbox(l.folder) != folder_or_inbox(result->folder))
                    continue;
                matched = true;
                l.body_fetched = true;
                if (!result->ok) continue;
                // Done before the completeness test, so a letter that keeps its own body still
                // loses its unread mark.
                if (result->marked_seen) l.unread = false;
                if (!l.body.empty() && html_is_complete(l.body)) continue;
                l.body = result->text;
                l.text_part = result->text_part;
                const std::string old_tx = l.pay_tx;
                parse_payment_note(l, "", l.body);
                if (l.pay_tx != old_tx) l.pay_real = 0;
                if (looks_like_html(l.body) && !html_is_complete(l.body)) short_body = true;
            }
        }
        if (matched && result->ok) run(view_hooks.save_state);
    }
    if (!matched) return;
    if (!result->ok) status(result->text);
    else if (short_body) status("That letter came down short.");
    show_letter();
}

void apply_payment_check_result(PaymentCheckResult* result, const std::vector<std::vector<Letter>*>& lists) {
    if (!result) return;
    std::unique_ptr<PaymentCheckResult> own(result);
    if (!result->ok) {
        pending_payment_checks.erase(
            std::remove(pending_payment_checks.begin(), pending_payment_checks.end(), result->txid),
            pending_payment_checks.end());
        return;
    }
    // 0 means not looked up yet, so an answer below 1 is stored as -1: 0 becomes -1, 250 stays
    // 250. check_payment then leaves the letter alone.
    const int64_t sats = result->sats < 1 ? -1 : result->sats;
    verified_payments.push_back({result->txid, sats});
    bool changed = false, released = false;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        for (std::vector<Letter>* list : lists) {
            for (Letter& l : *list) {
                if (l.pay_tx != result->txid || l.outgoing || l.sent_copy) continue;
                if (l.pay_real != sats) {
                    l.pay_real = sats;
                    changed = true;
                }
                // One payment releases one letter.
                if (!released && payment_releases(l)) {
                    release_by_note(l);
                    released = true;
                    changed = true;
                }
            }
        }
        // A -1 changes the letters in memory but asks for no save. A release is always saved,
        // since it needs a positive amount.
        if (changed && sats > 0) run(view_hooks.save_state);
    }
    if (changed) show_letter();
}
