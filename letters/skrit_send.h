// Sending Skrit letters: the write window's checks, the recipient lookup worker, the toll question
// the main window asks, the send worker that signs, seals and pays one letter transaction per
// recipient, and the sent copies it hands back; and the publisher of the user's Skrit record. The
// checks and texts are plain functions; the workers are detached threads that post their record to
// the main window as kSkritMessage with the wParam named below and never touch a window. The
// window layers show the texts these functions return; the send's in-flight state is
// letters/letter_send_state.h.
#pragma once

#include "core/hand_over.h"
#include "core/letter.h"
#include "core/worker_messages.h"
#include "letters/letter_jobs.h"
#include "letters/skrit_recipients.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Every Skrit result reaches the main window as kSkritMessage; wParam tells them apart.
enum SkritMessageKind : unsigned {
    kSkritInboxRead = 1,        // SkritInboxResult*, merge_skrit_inbox then free_skrit_inbox_result
    kSkritRecordPublished = 2,  // std::string*, skrit_record_status then free_posted_text
    kSkritLettersSent = 3,      // SkritSendResult*, apply_skrit_send_result (frees it)
    kSkritRecipientsRead = 5,   // SkritSendJob*, skrit_toll_question, then start_skrit_send or free
};

// Longest subject and letter, in UTF-16 units.
inline constexpr size_t kMaxSkritSubject = 120;
inline constexpr size_t kMaxSkritBody = 20000;

// The UTF-16 length of UTF-8 text (a character past U+FFFF counts two; a stray byte one).
size_t utf16_units(const std::string& text);

// Cuts `text` at every ",", ";", CR and LF (blanks do not separate) and adds each piece.
std::vector<std::string> split_addresses(const std::string& text);
// Trims spaces and tabs from `piece` and appends it unless it is empty or the list holds it ignoring
// ASCII case; `piece` is emptied in every case.
void add_recipient(std::string& piece, std::vector<std::string>& list);

// One send, from the write window to the send worker; owned by whoever holds it last.
struct SkritSendJob {
    void* window = nullptr;               // the write window: owner of the toll question
    std::vector<std::string> recipients;  // To, then CC, as typed and trimmed
    std::string subject;
    std::string body;  // with the calendar block already in front
    std::string from;  // pay_as, else the wallet's house paymail, else empty
    std::string home;  // house_paymail_for(from)
    std::string ordinal;              // origin of the one ordinal sent along; empty for none
    std::string ordinal_send_amount;  // tokens to send; empty sends the whole item
    std::string ordinal_name;         // for the body
    std::string ordinal_amount_text;  // for the body
    bool email_origin = false;        // written as an e-mail, sent as a Skrit letter
    std::string mailbox_user;         // `user` at the time of the send
    std::vector<SkritRecipient> resolved;  // index for index with `recipients`
    int64_t sats = 0;                      // toll paid to each recipient, never negative
    std::string error;                     // set by a failed lookup
};
void free_skrit_send_job(SkritSendJob* job);

// The sent copies, in sending order, and who got them; `error` is empty when every letter went out.
struct SkritSendResult {
    std::vector<Letter> letters;
    std::vector<std::string> served;  // the recipients, as typed, that got their letter
    std::string error;
    std::string key;  // which letter this was, for skipping the served ones when it is sent again
};
void free_skrit_send_result(SkritSendResult* result);
void free_posted_text(std::string* text);

// What the write window's send action hands over.
struct SkritSendRequest {
    void* window = nullptr;
    std::string to, cc, subject, body;
    int64_t sats = 0;
    std::string ordinal, ordinal_send_amount, calendar_date, calendar_subject, ordinal_name, ordinal_amount_text;
    bool email_origin = false;
};
// What start_skrit_lookup did: the status-line text, and whether the lookup runs (the caller then
// marks the send running and starts the sending animation).
struct SkritSendStart {
    std::string status;
    bool started = false;
};

// The job for a request, or the first refusal in `status` (a null job): subject over 120 or letter
// over 20,000 UTF-16 units, a bad calendar date, no recipient, a recipient without "@", an ordinal
// for several recipients, no ready wallet. Recipients who already got this same letter in a send
// that stopped part way are left out ("They already have this letter." when none remains). Reads
// the settings globals and the wallet: UI thread.
SkritSendJob* make_skrit_send_job(const SkritSendRequest& request, std::string& status);
// make_skrit_send_job, then the lookup worker on a detached thread, which posts the job to
// letters_main_window; the status is "Reading their paymail." (or "paymails." for several) once it
// runs. UI thread.
SkritSendStart start_skrit_lookup(const SkritSendRequest& request);
// The write window's Skrit send action: start_skrit_lookup, its status shown on the status line and,
// once the lookup runs, the send marked running (letters/letter_send_state.h) and the sending
// animation started (skrit_window_calls).
// `window` is the write window; `ordinal` its origin and `ordinal_send_amount` the tokens to send.
void begin_skrit_send(void* window, const std::string& to, const std::string& cc, const std::string& subject,
                      const std::string& body, int64_t sats, const std::string& ordinal,
                      const std::string& ordinal_send_amount, const std::string& calendar_date,
                      const std::string& calendar_subject, const std::string& ordinal_name,
                      const std::string& ordinal_amount_text, bool email_origin);

// The lookup: resolves every recipient in order and stops at the first that fails (its error after
// the recipient and ": "); a letter with an ordinal needs exactly one recipient with an ordinals
// address. Any worker.
void lookup_skrit_recipients(SkritSendJob& job);

// The main window's checks of a looked-up job before anything is paid. `refusal` is set when the
// toll is below some recipient's minimum ("<recipient> asks <min> sats. Not enough are attached.");
// the send is then refused, since every recipient is paid exactly `sats`. Otherwise `question` is the
// yes/no text that states what will be paid. Checked once: the job does not change before the send.
struct SkritTollQuestion {
    std::string refusal;
    std::string question;
};
SkritTollQuestion skrit_toll_question(const SkritSendJob& job);

// Takes the job and starts the send worker on a detached thread, which posts its result to
// letters_main_window. UI thread.
void start_skrit_send(SkritSendJob* job);

// Writes one sealed letter on chain for recipient `r`: 1 sat to its Skrit address, 1 sat to ours, the
// toll to its toll address, the envelope in the data output; a job with an ordinal sends it to the
// recipient's ordinals address in that same transaction. The wallet's text ("success: <txid>"
// or "error: <sentence>"). Any worker; takes wallet_mutex through the wallet.
std::string write_skrit_letter_tx(const SkritSendJob& job, const SkritRecipient& r, const std::string& own_skrit_address,
                                  const std::string& envelope);

// The send: one signed letter sealed to the recipient and to the sender, paid in one transaction per
// recipient. Stops at the first recipient that fails; what went out before stays in the result.
// Any worker; the job is left for the caller to free.
SkritSendResult* send_skrit_letters(const SkritSendJob& job);

// The main window's handling of a send result (UI thread): under state_mutex adds every sent copy
// no stored Skrit letter has, saves when there were letters, and remembers who got a letter that
// went out only in part, so sending it again skips them. Sets `stored` when letters were added,
// `close_window` when everything went out. Returns the status text and frees the result.
std::string apply_skrit_send_result(SkritSendResult* result, bool& stored, bool& close_window);

// The status text for a published record's result: the error, or "Paymail address published." for
// success in the Skrit view, else "". Frees the text.
std::string skrit_record_status(std::string* text, bool in_skrit_view);

// Queues one Skrit result as kSkritMessage's lParam for letters_main_window; false when there is
// no window or the queue refused it. Platform file; the native build has no window and answers
// false. Callers go through post_skrit_result.
bool queue_skrit_message(SkritMessageKind kind, void* payload);
// Posts one Skrit result (the record its kind names) to letters_main_window; false when it could
// not be posted, and the payload is then freed.
template <class T>
bool post_skrit_result(SkritMessageKind kind, std::unique_ptr<T> payload) {
    return hand_over(std::move(payload), [kind](void* raw) { return queue_skrit_message(kind, raw); });
}
