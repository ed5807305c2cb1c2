/*
 * Builds the held reply and sends it by two paths that share held_reply_message and send_reply.
 * The manual path copies what it needs from the global state under state_mutex, numbers the
 * letter, and gives the job to a detached thread; the result comes back to the UI thread, which
 * marks the letter by uid or Message-ID, as the list may have changed meanwhile. The automatic
 * path runs in its caller's thread, takes no lock and touches only the context and letter passed
 * in. In both, an empty error string from the send means success.
 */
#include "letters/held_reply.h"

#include "core/app_state.h"
#include "core/detached_thread.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "core/wipe.h"
#include "letters/payment_numbers.h"
#include "mail/compose.h"
#include "mail/oauth.h"
#include "mail/smtp.h"
#include "wallet/session_ops.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

bool held_reply_busy = false;

namespace {

constexpr int64_t kReplyWindowSeconds = 86400;
constexpr int kRepliesPerSender = 3;

// send_held_reply calls this on each way out after the secrets were copied into the job, and the
// worker calls it once the send is over, whether it succeeded or failed.
void wipe_job_secrets(HeldReplyJob& job) {
    wipe(job.settings.pass);
    wipe(job.settings.access_token);
    wipe(job.client_secret);
    wipe(job.token.access_token);
    wipe(job.token.refresh_token);
}

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::string send_reply(const MailSettings& settings, const HeldReplyText& text) {
    return smtp_send(settings, text.sender, held_reply_message(text), "");
}

// The toll address when a usable wallet is bound, else "".
std::string current_toll_address() { return tw_vorn_is_ready() ? tw_vorn_app_address(0) : std::string(); }

}  // namespace

std::string held_reply_subject(const std::string& subject) {
    return starts_with_nocase(subject, "re:") ? subject : "Re: " + subject;
}

std::string held_reply_headers(const std::string& letter_message_id, const std::string& references,
                               const std::string& in_reply_to) {
    // Auto-Submitted is the standard mark of an automatic message; responders that honour it do
    // not answer, which keeps two of them from replying to each other endlessly.
    return "Auto-Submitted: auto-replied\r\n" + reply_headers(letter_message_id, references, in_reply_to);
}

std::string held_reply_body(const std::string& reply_text, int64_t amount, const std::string& address,
                            const std::string& pay_name) {
    std::string body = reply_text + "\r\n\r\nThis email is waiting.\r\nPay " + std::to_string(amount) + " sats to " +
                       address + "\r\n";
    if (!pay_name.empty()) body += "Payment name: " + pay_name + "\r\n";
    return body;
}

std::string held_reply_message(const HeldReplyText& t) {
    return compose_message(t.user, t.sender, held_reply_subject(t.subject), new_message_id(t.user),
                           held_reply_headers(t.message_id, t.references, t.in_reply_to), held_reply_body(t.reply_text, t.amount, t.address, t.pay_name),
                           "", nullptr);
}

std::string send_held_reply(const HeldReplyView& view) {
    if (held_reply_busy || !view.main_window || view.box != 1) return {};
    auto job = std::make_unique<HeldReplyJob>();
    std::string refusal;
    {
        // The lock covers the copying and the numbering only. The network work is left to the
        // worker, which sees nothing but the job's copies, so a later change of settings or
        // mailbox cannot mix into this reply.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (skrit_mode || view.selected < 0 || static_cast<size_t>(view.selected) >= live_letters.size()) return {};
        // This reference points into live_letters and holds only while the lock is held, so the
        // worker gets the uid and Message-ID instead.
        Letter& letter = live_letters[view.selected];
        if (letter.folder == "skrit" || letter.sent_copy || letter.outgoing) return {};
        if (!may_auto_reply(letter, user)) return "This letter cannot take the held reply.";
        job->settings = make_mail_settings();
        job->use_gmail = use_gmail;
        job->client_id = client_id;
        job->client_secret = client_secret;
        job->token.user = user;
        job->token.access_token = access_token;
        job->token.refresh_token = refresh;
        job->token.expires_at = token_expiry;
        HeldReplyText& text = job->text;
        text.user = user;
        text.reply_text = reply;
        text.pay_name = pay_as;
        text.amount = min_sats;
        text.address = letter.invoice;
        std::string toll = current_toll_address();
        if (text.address.empty()) text.address = toll;
        // A letter invoiced to an older toll address keeps that address and is asked the minimum.
        if (!toll.empty() && toll == text.address) {
            if (letter.invoice.empty()) letter.invoice = toll;
            // With min_sats 1000 and next_invoice 7, an unnumbered letter gets number 7, an ask of
            // 1007 and a counter of 8. Pressing the command again before the letter is replied
            // keeps number 7.
            refusal = assign_payment_number(letter, min_sats, next_invoice);
            text.address = letter.invoice;
            if (letter.ask > 0) text.amount = letter.ask;
            // Saved before the worker starts, so a number that may reach the sender by mail is
            // already on record and is not handed out again after a restart.
            save_state();
        }
        text.sender = bare_address(letter.from);
        text.subject = letter.subject;
        text.message_id = letter.message_id;
        text.references = letter.references;
        text.in_reply_to = letter.in_reply;
        job->uid = letter.uid;
    }
    if (refusal.empty() && job->text.user.empty()) refusal = "No mailbox is open.";
    // Checked after the lock is released; the amount is either the letter's ask or min_sats, so a
    // toll of 0 without an ask ends here.
    if (refusal.empty() && (job->text.address.empty() || job->text.amount <= 0))
        refusal = "Set the email toll before sending the held reply.";
    if (!refusal.empty()) {
        wipe_job_secrets(*job);
        return refusal;
    }
    if (!start_detached_thread(held_reply_thread, job.get(), view.main_window)) {
        // no thread: the job stays ours, and no exception leaves the window procedure
        wipe_job_secrets(*job);
        return "The held reply could not start.";
    }
    // The thread owns the job from its successful start. Releasing the pointer at once keeps this
    // function from deleting it a second time.
    job.release();
    // Setting the flag after the start is early enough: the posted result is handled on this same
    // UI thread, so it cannot be cleared before it is set.
    held_reply_busy = true;
    return "Sending the held reply";
}

HeldReplyResult* held_reply_worker(HeldReplyJob& job) {
    auto* result = new HeldReplyResult{{}, job.uid, job.text.message_id, job.text.address};
    if (job.use_gmail) {
        result->error = refresh_gmail_token(job.client_id, job.client_secret, job.token);
        if (result->error.empty()) {
            // The settings were copied before the refresh and still hold the old token; the SMTP
            // login reads the token from them.
            job.settings.access_token = job.token.access_token;
            store_gmail_token(job.token);
        }
    }
    if (result->error.empty()) result->error = send_reply(job.settings, job.text);
    wipe_job_secrets(job);
    return result;
}

void held_reply_thread(HeldReplyJob* job, void* window) {
    HeldReplyResult* result = held_reply_worker(*job);
    delete job;
    post_held_reply_result(window, std::unique_ptr<HeldReplyResult>(result));
}

std::string apply_held_reply_result(HeldReplyResult* result) {
    // Cleared before the null check and on failure too, so that the command can be used again.
    held_reply_busy = false;
    if (!result) return {};
    std::string status = result->error;
    if (status.empty()) {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        for (Letter& l : live_letters) {
            // Empty uids and Message-IDs never match; otherwise all letters lacking one would be
            // marked as replied.
            bool same_uid = !l.uid.empty() && l.uid == result->uid && l.folder != "skrit";
            bool same_id = !l.message_id.empty() && l.message_id == result->message_id;
            if (!same_uid && !same_id) continue;
            l.replied = true;
            if (l.invoice.empty()) l.invoice = result->address;
        }
        save_state();
        status = "Held reply sent.";
    }
    free_held_reply_result(result);
    return status;
}

void free_held_reply_result(HeldReplyResult* result) { delete result; }

void send_auto_held_reply(const AutoReplyContext& c, Letter& letter) {
    // An empty invoice stops the reply, as there would be no address to ask payment to.
    if (!c.wall_set || c.wall_just_set || !c.auto_on || !letter.held || letter.replied || letter.invoice.empty())
        return;
    uint64_t uid = letter_uid_number(letter.uid);
    if (uid == 0 || uid <= c.wall_uid) return;
    if (!may_auto_reply_dmarc(letter, c.user)) return;
    std::string sender = bare_address(letter.from);
    int64_t now = now_seconds();
    int recent = 0;
    // The window is open at its old end: with now at 200000, an entry at 113601 counts and one at
    // 113600 does not. Without a log nothing is counted.
    if (c.reply_log)
        for (const ReplyLogEntry& e : *c.reply_log)
            if (e.who == sender && e.ts > now - kReplyWindowSeconds) ++recent;
    if (recent >= kRepliesPerSender) {
        // Marking it replied makes later passes stop at the first gate, so the letter is not
        // answered once the window has moved on.
        letter.replied = true;
        return;
    }
    HeldReplyText text;
    text.user = c.user;
    text.sender = sender;
    text.subject = letter.subject;
    text.message_id = letter.message_id;
    text.references = letter.references;
    text.in_reply_to = letter.in_reply;
    text.reply_text = c.reply_text;
    // An ask of 1007 wins over a minimum of 1000; without an ask the minimum is used, and a
    // negative minimum becomes 0.
    text.amount = letter.ask > 0 ? letter.ask : c.min_sats > 0 ? c.min_sats : 0;
    text.address = letter.invoice;
    text.pay_name = c.pay_name;
    if (!send_reply(c.settings, text).empty()) return;
    letter.replied = true;
    if (c.replies_sent) ++*c.replies_sent;
    if (c.reply_log) c.reply_log->push_back({sender, now});
}
