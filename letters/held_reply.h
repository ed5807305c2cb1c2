// Held replies: the e-mail that tells the sender of a held letter what to pay and where. The manual
// reply is a UI command that numbers the letter and hands the send to a detached worker, which posts
// its result back to the main window (kHeldReplyMessage); the automatic reply is sent inside the mail check's
// toll pass, on the pass's own copies. Both send the same message through compose_message and
// smtp_send (mail/compose.h, mail/smtp.h).
#pragma once

#include "core/letter.h"
#include "core/records.h"
#include "core/worker_messages.h"
#include "mail/mail_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// "Re: " + subject, unless the subject already begins with "re:" in any case.
std::string held_reply_subject(const std::string& subject);
// "Auto-Submitted: auto-replied" and then reply_headers of the held letter (its Message-ID,
// References and In-Reply-To); each line ended by CR LF.
std::string held_reply_headers(const std::string& letter_message_id, const std::string& references,
                               const std::string& in_reply_to);
// The reply text, then the request to pay `amount` sats to `address`, then the payment name when
// there is one; CR LF line ends.
std::string held_reply_body(const std::string& reply_text, int64_t amount, const std::string& address,
                            const std::string& pay_name);

// What one held reply says and to whom.
struct HeldReplyText {
    std::string user;        // the mailbox user, the From of the reply
    std::string sender;      // the held letter's sender, bare lower-case address: the To
    std::string subject;     // the held letter's subject
    std::string message_id;  // the held letter's Message-ID
    std::string references;  // the held letter's References and In-Reply-To, for the thread
    std::string in_reply_to;
    std::string reply_text;  // the setting `reply`
    int64_t amount = 0;      // satoshis asked
    std::string address;     // the toll address to pay
    std::string pay_name;    // the setting `pay_as`; empty for none
};
// The whole message, with a new Message-ID for the mailbox user.
std::string held_reply_message(const HeldReplyText& text);

// The manual reply's work, owned by its worker thread from the start.
struct HeldReplyJob {
    MailSettings settings;
    OAuthToken token;
    std::string client_id;
    std::string client_secret;
    bool use_gmail = false;
    HeldReplyText text;
    std::string uid;
};

// The manual reply's outcome, posted with kHeldReplyMessage; freed by free_held_reply_result.
struct HeldReplyResult {
    std::string error;  // "" when the reply was sent
    std::string uid;
    std::string message_id;
    std::string address;
};

// A manual held reply is on its way. UI thread only: set by send_held_reply, cleared by
// apply_held_reply_result.
extern bool held_reply_busy;

// What send_held_reply needs of the main window.
struct HeldReplyView {
    void* main_window = nullptr;  // the window that gets the result; null before it exists
    int box = 0;                  // the letter list's current box; 1 is Held
    int selected = -1;            // index in live_letters of the selected letter, -1 when none
};

// The "Held Respond" command (UI thread): checks the selected held letter, numbers it on the global
// counter, saves the state and starts the worker. The text for the status line: "" when the command
// does nothing (a reply on its way, no window, Skrit mode, another box, no or an unfit selection),
// "Sending the held reply" once the worker runs, else the sentence that says why not.
std::string send_held_reply(const HeldReplyView& view);

// The worker's work: refreshes the Gmail sign-in when the job uses it (storing the fresh token into
// the job's account), sends the reply, wipes the job's password and client secret. Any thread.
HeldReplyResult* held_reply_worker(HeldReplyJob& job);
// The thread body: runs the worker on the job it now owns, frees the job, posts the result to
// `window` and frees it itself when there is no window or the post fails.
void held_reply_thread(HeldReplyJob* job, void* window);
// Posts the result to the window; false when it could not be posted, and the result is then freed.
// Platform file.
bool post_held_reply_result(void* window, std::unique_ptr<HeldReplyResult> result);

// The main window's handling of kHeldReplyMessage (UI thread): clears held_reply_busy; after a sent
// reply marks `replied` on the letters of live_letters it was for (same uid outside the Skrit folder,
// or same Message-ID), fills their empty `invoice` with the address asked and saves the state.
// Returns the status text ("Held reply sent." or the error) and frees the result.
std::string apply_held_reply_result(HeldReplyResult* result);
void free_held_reply_result(HeldReplyResult* result);

// One toll pass's view of the automatic replies: its settings and the result fields it changes.
struct AutoReplyContext {
    bool wall_set = false;           // the wall is set in the pass's result
    bool wall_just_set = false;   // ... and this pass set it
    uint64_t wall_uid = 0;
    bool auto_on = false;            // `auto` and `mail_wall` both on
    std::string user;
    std::string reply_text;
    int64_t min_sats = 0;
    std::string pay_name;
    MailSettings settings;
    std::vector<ReplyLogEntry>* reply_log = nullptr;  // the pass's copy of the reply log
    int* replies_sent = nullptr;
};

// Sends the automatic held reply for one letter of the pass when every gate lets it: the wall stood
// before this pass, the letter's uid lies above wall_uid, it is held, not replied and invoiced, the
// automatic reply is on and may_auto_reply_dmarc accepts it. A sender who had three automatic replies
// in the last 86,400 seconds gets none: the letter is marked replied without a message. After a sent
// reply the letter is replied, replies_sent grows by one and the log gets {sender, now}; a failed
// send changes nothing, so the next pass tries again. Runs on the mail check's worker.
void send_auto_held_reply(const AutoReplyContext& context, Letter& letter);
