/*
 * Turns what was typed in the write window into paid Skrit letters, in stages that hand one
 * SkritSendJob along. The request is checked and made into a job, a detached worker resolves the
 * recipients, the toll question is put together from what it found, and a second worker signs,
 * seals and pays one transaction per recipient. Results go back through post_skrit_result, and
 * apply_skrit_send_result turns them into status text. The stages share skrit_letters and
 * unsent_payments under state_mutex; the latter lets a letter that stopped part way be sent again
 * without paying the served recipients twice.
 */
#include "letters/skrit_send.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "core/state_writer.h"
#include "letters/calendar_notice.h"
#include "letters/letter_send_state.h"
#include "letters/letters_test_hooks.h"
#include "letters/send_email_worker.h"
#include "letters/skrit_letter.h"
#include "ordinals/letter_with_ordinal.h"
#include "paymail/identity_claims.h"
#include "paymail/identity_helpers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/session_ops.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Which letter this is: a digest of its sender, subject, text and ordinal. Each recipient it went
// to is kept under it in unsent_payments (saved) until the whole letter has gone, so a send of it
// again, even after a restart, skips them and nobody is paid twice.
std::string letter_key(const SkritSendJob& job) {
    // The unit separator keeps the field borders in the digest: subject "ab" with body "c" differs
    // from subject "a" with body "bc". Toll and recipients are left out on purpose of the match,
    // so the same letter with another toll or one more address still finds who was served.
    const std::string key = job.from + '\x1f' + job.subject + '\x1f' + job.body + '\x1f' + job.ordinal;
    return hex_encode(sha256(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
}

// The recipients already served with the letter `key`. Takes state_mutex.
std::vector<std::string> served_recipients(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::vector<std::string> served;
    for (const UnsentPayment& p : unsent_payments)
        if (p.letter == key) served.push_back(p.to);
    return served;
}

// One recipient served: the sent copy and the record that they have it are saved before the next
// recipient is paid. Takes state_mutex.
void record_served(const SkritSendJob& job, const std::string& key, const std::string& to, const Letter& copy) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    bool have = false;
    // A copy without a message_id matches nothing and is appended.
    for (const Letter& s : skrit_letters) have = have || (!copy.message_id.empty() && s.message_id == copy.message_id);
    if (!have) skrit_letters.push_back(copy);
    // The key goes in last, as the `letter` field that served_recipients and forget_served match
    // on.
    keep_unsent_payment(unsent_payments, {job.from, to, job.sats, copy.message_id, job.ordinal,
                                          job.ordinal.empty() ? std::string() : copy.message_id, key});
    save_state();
}

// The whole letter went: what was kept for it goes. Takes state_mutex.
void forget_served(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    const size_t before = unsent_payments.size();
    std::erase_if(unsent_payments, [&](const UnsentPayment& p) { return p.letter == key; });
    // Entries of other letters stay, and the state is written only when something was removed.
    if (unsent_payments.size() != before) save_state();
}

bool holds_nocase(const std::vector<std::string>& list, const std::string& text) {
    for (const std::string& have : list)
        if (equals_nocase(have, text)) return true;
    return false;
}

std::string join(const std::vector<std::string>& list, const char* between) {
    std::string out;
    // The separator goes in front of each later item: "a@x" and "b@y" with ", " give "a@x, b@y".
    for (const std::string& s : list) out += (out.empty() ? "" : between) + s;
    return out;
}

// Runs `body` on a detached thread; false when the thread cannot start.
template <class F>
bool start_detached(F&& body) {
    // std::thread throws system_error when no thread can be made. The callers capture raw
    // pointers, so after a false return the job is still theirs to free.
    try {
        std::thread(std::forward<F>(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// A worker whose result could not be posted: the program is closing, so no window is told.
void give_up_busy() { set_letter_send_running(false, false); }

std::string asks_text(const std::string& recipient, int64_t min) {
    return recipient + " asks " + std::to_string(min) + " sats. Not enough are attached.";
}

// The letter text as it is signed: the body, then the ordinal lines, then the e-mail origin line.
std::string letter_body(const SkritSendJob& job) {
    // The added lines are not in job.body, so they do not change letter_key, but they do lengthen
    // the text, which send_skrit_letters therefore measures again. Body "Hi" with ordinal "X"
    // named "Y" becomes "Hi", a blank line, "Ordinal X" and "Y".
    std::string body = job.body;
    if (!job.ordinal.empty()) {
        body += "\r\n\r\nOrdinal " + job.ordinal + "\r\n";
        if (!job.ordinal_name.empty()) body += job.ordinal_name + "\r\n";
        if (!job.ordinal_amount_text.empty()) body += job.ordinal_amount_text + "\r\n";
    }
    if (job.email_origin && !job.mailbox_user.empty()) body += "\r\nFrom " + job.mailbox_user + " Email\r\n";
    return body;
}

}  // namespace

size_t utf16_units(const std::string& text) {
    // Counts lead bytes instead of decoding: C3 A9 is one unit, because A9 continues a character,
    // and F0 9F 98 80 is two, both counted at F0.
    size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // every byte that does not continue a character
        if (c >= 0xF0) ++units;          // a character past U+FFFF is a surrogate pair
    }
    return units;
}

void add_recipient(std::string& piece, std::vector<std::string>& list) {
    // A piece of blanks alone gives npos and adds nothing. For "  a@x " the first kept index is 2
    // and the last 4, so substr(2, 3) yields "a@x".
    size_t b = piece.find_first_not_of(" \t");
    if (b != std::string::npos) {
        std::string trimmed = piece.substr(b, piece.find_last_not_of(" \t") - b + 1);
        if (!holds_nocase(list, trimmed)) list.push_back(trimmed);
    }
    piece.clear();
}

std::vector<std::string> split_addresses(const std::string& text) {
    std::vector<std::string> list;
    std::string piece;
    for (char c : text) {
        if (c == ',' || c == ';' || c == '\r' || c == '\n') add_recipient(piece, list);
        else piece += c;
    }
    // The last address has no separator behind it, so it is added here; after a trailing ";" the
    // piece is empty and is ignored.
    add_recipient(piece, list);
    return list;
}

// Records cross the window's message queue as raw pointers, so whoever takes one out ends its life
// through these functions. Null is harmless to delete.
void free_skrit_send_job(SkritSendJob* job) { delete job; }
void free_skrit_send_result(SkritSendResult* result) { delete result; }
void free_posted_text(std::string* text) { delete text; }

// Checks run in a fixed order and the first refusal stands, since each later check is skipped once
// `status` has text. The job sits in a unique_ptr until the end, so every early return frees it.
SkritSendJob* make_skrit_send_job(const SkritSendRequest& request, std::string& status) {
    status.clear();
    auto job = std::make_unique<SkritSendJob>();
    job->recipients = split_addresses(request.to);
    for (const std::string& r : split_addresses(request.cc)) job->recipients.push_back(r);
    job->body = request.body;
    if (utf16_units(request.subject) > kMaxSkritSubject) {
        status = "The subject is longer than 120 characters.";
    } else if (utf16_units(job->body) > kMaxSkritBody) {
        status = "The letter is longer than 20,000 characters.";
    } else if (!request.calendar_date.empty() && !is_calendar_date(request.calendar_date)) {
        status = "The calendar date is year-month-day.";
    } else {
        if (!request.calendar_date.empty())
            job->body = add_calendar_lines(job->body, request.calendar_date, request.calendar_subject);
        // Measured a second time because the calendar lines count toward the limit too: a body of
        // exactly 20,000 units passes the first check and fails here once lines are added.
        if (utf16_units(job->body) > kMaxSkritBody) status = "The letter is longer than 20,000 characters.";
    }
    if (status.empty() && job->recipients.empty()) status = "The letter needs a paymail.";
    if (status.empty()) {
        for (const std::string& r : job->recipients) {
            // Only the presence of "@" is tested here; whether the paymail exists is left to the
            // lookup worker.
            if (r.find('@') != std::string::npos) continue;
            status = r + " is not a paymail.";
            break;
        }
    }
    // To and CC count together, and already served recipients are still in the list at this point.
    if (status.empty() && !request.ordinal.empty() && job->recipients.size() > 1)
        status = "An ordinal can only go with one letter.";
    if (status.empty() && !tw_vorn_is_ready()) status = "Connect Vorn first.";
    if (!status.empty()) return nullptr;

    job->window = request.window;
    job->subject = request.subject;
    // The settings are copied into the job now, on the UI thread, so a change made while the
    // workers run does not alter a letter under way.
    job->from = !pay_as.empty() ? pay_as : tw_vorn_house_paymail();
    job->home = house_paymail_for(job->from);
    job->ordinal = request.ordinal;
    job->ordinal_send_amount = request.ordinal_send_amount;
    job->ordinal_name = request.ordinal_name;
    job->ordinal_amount_text = request.ordinal_amount_text;
    job->email_origin = request.email_origin;
    job->mailbox_user = user;
    // A negative toll becomes 0, which keeps the minimum check and the total in
    // skrit_toll_question meaningful.
    job->sats = request.sats < 0 ? 0 : request.sats;
    // Must come after from, subject, body and ordinal are set, because letter_key reads all four
    // and has to give the same digest as in send_skrit_letters. If a@x was served and b@y was not,
    // only b@y remains in the job.
    if (const std::vector<std::string> served = served_recipients(letter_key(*job)); !served.empty()) {
        std::vector<std::string> left;
        for (const std::string& r : job->recipients)
            if (!holds_nocase(served, r)) left.push_back(r);
        if (left.empty()) {
            status = "They already have this letter.";
            return nullptr;
        }
        job->recipients = std::move(left);
    }
    // From here the caller owns the job.
    return job.release();
}

SkritSendStart start_skrit_lookup(const SkritSendRequest& request) {
    SkritSendStart start;
    SkritSendJob* job = make_skrit_send_job(request, start.status);
    if (!job) return start;
    // Read before the thread starts: once the worker posts the job, the main window may free it,
    // so this function must not look at it afterwards.
    const bool several = job->recipients.size() > 1;
    if (!start_detached([job] {
            lookup_skrit_recipients(*job);
            // The unique_ptr takes the job back for the hand-over, which frees it if posting
            // fails.
            if (!post_skrit_result(kSkritRecipientsRead, std::unique_ptr<SkritSendJob>(job))) give_up_busy();
        })) {
        // The lambda never ran, so the job was not handed on and is freed here.
        free_skrit_send_job(job);
        start.status = "The paymail lookup could not start.";
        return start;
    }
    start.started = true;
    start.status = several ? "Reading their paymails." : "Reading their paymail.";
    return start;
}

void begin_skrit_send(void* window, const std::string& to, const std::string& cc, const std::string& subject,
                      const std::string& body, int64_t sats, const std::string& ordinal,
                      const std::string& ordinal_send_amount, const std::string& calendar_date,
                      const std::string& calendar_subject, const std::string& ordinal_name,
                      const std::string& ordinal_amount_text, bool email_origin) {
    // Filled by position, in the member order of SkritSendRequest. Many neighbours are strings, so
    // swapping two members there would still compile and put text in the wrong field.
    SkritSendRequest request{window,        to,       cc,          subject,       body,
                             sats,          ordinal,  ordinal_send_amount,        calendar_date,
                             calendar_subject,        ordinal_name, ordinal_amount_text, email_origin};
    SkritSendStart start = start_skrit_lookup(request);
    // A refused request leaves the running mark and the animation alone; the status line gets its
    // text in both cases.
    if (start.started) {
        set_letter_send_running(true);
        if (skrit_window_calls.sending_animation) skrit_window_calls.sending_animation(true);
    }
    if (skrit_window_calls.show_status) skrit_window_calls.show_status(start.status);
}

void lookup_skrit_recipients(SkritSendJob& job) {
    job.resolved.clear();
    for (const std::string& recipient : job.recipients) {
        SkritRecipient r;
        std::string error;
        if (!resolve_skrit_recipient(recipient, r, error)) {
            job.error = recipient + ": " + (error.empty() ? "That paymail has not published a Skrit address." : error);
            // One failure empties the whole list. A partly filled one would let the toll question
            // and the send go ahead with just the first recipients, as both work on the shorter of
            // the two lists.
            job.resolved.clear();
            return;
        }
        job.resolved.push_back(std::move(r));
    }
    // Checked before anything is paid, as the ordinal needs an address of its own, apart from the
    // Skrit and toll addresses.
    if (!job.ordinal.empty() && (job.resolved.size() != 1 || job.resolved[0].ord_address.empty())) {
        job.error = (job.recipients.empty() ? std::string("That paymail") : job.recipients[0]) +
                    " has no ordinals address.";
        job.resolved.clear();
    }
}

SkritTollQuestion skrit_toll_question(const SkritSendJob& job) {
    SkritTollQuestion q;
    const size_t n = std::min(job.recipients.size(), job.resolved.size());
    for (size_t i = 0; i < n; ++i) {
        // The first recipient whose minimum is not met decides: with 500 sats and minimums of 300
        // and 800, the refusal names the second and its 800.
        if (job.sats < job.resolved[i].skrit_min) {
            q.refusal = asks_text(job.recipients[i], job.resolved[i].skrit_min);
            return q;
        }
    }
    const std::string sats = std::to_string(job.sats);
    if (n == 1) {
        // A toll below the minimum has already returned, so the second wording means the two are
        // equal. With a minimum of 600, 1000 sats reads "This sends 1000 sats. Their minimum is
        // 600."
        const int64_t min = job.resolved[0].skrit_min;
        q.question = job.sats > min ? "This sends " + sats + " sats. Their minimum is " + std::to_string(min) + "."
                                    : "Minimum for them to receive this is " + std::to_string(min) + " sats.";
    } else {
        // Nobody is asked for more than the toll here, so each line is exactly what they are paid.
        q.question = "Each person gets their own letter.\r\n";
        for (size_t i = 0; i < n; ++i) q.question += job.recipients[i] + "    " + sats + " sats\r\n";
        // The sum of the tolls alone, without the 1 sat outputs: 500 sats to three people shows
        // 1500.
        q.question += "Tolls together " + std::to_string(job.sats * static_cast<int64_t>(n)) + " sats.";
    }
    if (!job.ordinal.empty()) q.question += "\r\nThe ordinal goes in this same payment.";
    return q;
}

std::string write_skrit_letter_tx(const SkritSendJob& job, const SkritRecipient& r, const std::string& own_skrit_address,
                                  const std::string& envelope) {
    // The ordinal travels in the letter's own transaction, so neither goes without the other.
    if (!job.ordinal.empty())
        return tw_vorn_send_letter_with_ordinal(r.skrit_address, own_skrit_address, r.toll_address, job.sats, envelope,
                                                job.ordinal, r.ord_address, job.ordinal_send_amount);
    return tw_vorn_send_letter_tx(r.skrit_address, own_skrit_address, r.toll_address, job.sats, envelope);
}

SkritSendResult* send_skrit_letters(const SkritSendJob& job) {
    auto* result = new SkritSendResult;
    result->key = letter_key(job);
    const std::string own_skrit = tw_vorn_app_address(1);
    const std::string body = letter_body(job);
    const size_t n = std::min(job.recipients.size(), job.resolved.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string& to = job.recipients[i];
        const SkritRecipient& r = job.resolved[i];
        // job.body was measured when the job was made, but the ordinal and origin lines came
        // later. The text is the same for each recipient, so a letter that is too long stops at
        // the first one, before any payment.
        if (utf16_units(body) > kMaxSkritBody) {
            result->error = to + ": The letter is longer than 20,000 characters.";
            break;
        }
        SkritSignedLetter letter;
        letter.from = job.from;
        letter.home = job.home;
        letter.to = to;
        letter.sub = job.subject;
        letter.body = body;
        std::string error;
        // Missing key or signature counts as a failure even when signing reports success;
        // letter.pub is also needed just below to seal the letter to the sender.
        if (!sign_skrit_letter(letter, static_cast<int64_t>(std::time(nullptr)), error) || letter.pub.empty() ||
            letter.sig.empty()) {
            result->error = to + ": " + (error.empty() ? "Vorn could not sign the letter." : error);
            break;
        }
        std::string envelope;
        if (!seal_skrit_letter(letter, r.pubkey, letter.pub, envelope)) {
            result->error = to + ": Could not seal the letter.";
            break;
        }
        // This is the step that spends money, so signing and sealing, which can fail without cost,
        // come first.
        const std::string wallet_text = write_skrit_letter_tx(job, r, own_skrit, envelope);
        const std::string txid = txid_from_wallet_reply(wallet_text);
        // No txid in the reply means the letter did not go out, and the wallet's own sentence
        // becomes the error.
        if (txid.empty()) {
            result->error = to + ": " + (wallet_text.empty() ? "The letter was not sent." : wallet_text);
            break;
        }
        // The copy and the served name are added as a pair and saved at once, so a failure at the
        // next recipient leaves this one on record.
        result->letters.push_back(skrit_sent_copy(letter, txid, job.sats));
        result->served.push_back(to);
        record_served(job, result->key, to, result->letters.back());
        if (send_step_reached) send_step_reached("recipient served");
    }
    // After a failure the records stay, and make_skrit_send_job uses them to leave out the served
    // recipients next time.
    if (result->error.empty()) forget_served(result->key);
    // When two went out and the third failed, the text reads like "Sent 2 (a@x, b@y). c@z: The
    // letter was not sent."
    if (!result->error.empty() && !result->letters.empty())
        result->error = "Sent " + std::to_string(result->letters.size()) + " (" + join(result->served, ", ") + "). " +
                        result->error;
    return result;
}

void start_skrit_send(SkritSendJob* job) {
    if (!job) return;
    const bool started = start_detached([job] {
        std::unique_ptr<SkritSendResult> result(send_skrit_letters(*job));
        // The result holds its own strings, so the job can go before the result is posted.
        free_skrit_send_job(job);
        if (!post_skrit_result(kSkritLettersSent, std::move(result))) give_up_busy();
    });
    if (!started) {
        // No worker exists to report, so an error result is posted from here and the main window
        // handles it like any failed send.
        auto result = std::make_unique<SkritSendResult>();
        result->error = "The letter could not be sent.";
        free_skrit_send_job(job);
        if (!post_skrit_result(kSkritLettersSent, std::move(result))) give_up_busy();
    }
}

std::string apply_skrit_send_result(SkritSendResult* result, bool& stored, bool& close_window) {
    stored = close_window = false;
    if (!result) return {};
    if (!result->letters.empty()) {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        for (Letter& l : result->letters) {
            bool have = false;
            // record_served has usually stored these copies already; matching on message_id keeps
            // them from being listed twice.
            for (const Letter& s : skrit_letters) have = have || (!l.message_id.empty() && s.message_id == l.message_id);
            if (!have) skrit_letters.push_back(std::move(l));
        }
        save_state();
        // Set whenever letters came back, even if each was already in the list.
        stored = true;
    }
    std::string status;
    if (result->error.empty()) {
        const size_t n = result->letters.size();
        status = n > 1 ? "Sent to " + std::to_string(n) + "." : "Sent.";
        close_window = true;
    } else {
        // The window stays open on an error, so the letter can be sent again to those left.
        status = result->error;
    }
    free_skrit_send_result(result);
    return status;
}

void publish_toll_record() {
    if (!letters_main_window || !tw_vorn_is_ready()) return;
    int64_t minimum = 0;
    {
        // Both settings are read together under the lock, and the worker gets only the resulting
        // number. With the wall off the published minimum is 0.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        minimum = skrit_wall ? min_sats : 0;
    }
    start_detached([minimum] {
        post_skrit_result(kSkritRecordPublished, std::make_unique<std::string>(tw_vorn_publish_skrit_record(minimum)));
    });
}

std::string skrit_record_status(std::string* text, bool in_skrit_view) {
    if (!text) return {};
    // An error shows in any view, while success, an empty text, is mentioned only in the Skrit
    // view. The copy is made before the text is freed.
    std::string status = !text->empty() ? *text : in_skrit_view ? "Paymail address published." : "";
    free_posted_text(text);
    return status;
}
