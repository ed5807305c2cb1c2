// The e-mail send worker: one detached thread per letter from the write window. Before the letter
// leaves it may pay the recipient's toll and hand over one ordinal or token (only after the outgoing
// mailbox passed a login probe); it notes both in the body and an "X-Pennart" header, submits the
// message by SMTP, appends it to the Sent folder, records the sent letter under state_mutex and
// reports with kSendEmailMessage. Each payment is kept in `unsent_payments` and saved the moment it
// is made, before the letter goes out; the sent letter's bookkeeping forgets it again. A letter that
// did not leave (refused, failed, or the program closed meanwhile) uses the kept payment when it is
// sent again, so it is never paid twice.
// The worker owns its job. state_mutex is held twice (the snapshot, with wallet_mutex inside it for
// the house paymail, and the bookkeeping at the end), never across a network call.
#pragma once

#include "core/letter.h"
#include "core/records.h"
#include "core/worker_messages.h"
#include "mail/compose.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// kSendEmailMessage carries a send's text to the main window: lParam a heap std::string (empty, an
// error sentence or a notice) that the receiver frees; wParam 1 sent, 0 not sent.

struct SendEmailJob {
    std::string to;              // recipients as typed (',', ';', CR or LF between them)
    std::string cc;              // copy recipients, same form
    std::string subject;
    std::string body;
    std::string ordinal;         // origin outpoint or token id to hand over; empty for none
    std::string ordinal_amount;  // typed count for a token listed above one unit; else empty
    std::string ordinal_name;    // listed name, for the body line
    std::string ordinal_count;   // "1" for a single item, or the typed count; for the body line
    std::string cal_date;        // year-month-day or empty
    std::string cal_sub;
    std::string reply_headers;       // In-Reply-To and References lines of a reply (reply_headers); else empty
    std::vector<std::string> files;  // UTF-8 paths of the attachments
    int64_t sats = 0;                // toll to pay the recipient; 0 for none
    bool from_skrit = false;         // written in the Skrit layout, sent as e-mail
};
// Destroys the job; null is ignored.
void free_send_email_job(SendEmailJob* job);

// What one run ends with: the text to post and whether the letter left.
struct SendEmailOutcome {
    std::string text;
    bool sent = false;
};

// The most bytes the attachments of one letter may have together.
inline constexpr uint64_t kMaxOutgoingBytes = 15728640;

// The rule that refuses a file name mail does not send, handed over at start-up by the layer that
// owns it. Without one every file is refused.
using DangerousNameRule = bool (*)(std::string_view name);
void install_outgoing_name_rule(DangerousNameRule rule);

// Reads the files in order (shared read): "The files are over 15 MB." when the running total would
// pass kMaxOutgoingBytes, "A file could not be read." when one cannot be opened, sized or read whole,
// "That file is not sent from mail." for a refused name. The first failure ends the load; `files`
// is emptied first. Any thread, no lock.
std::string load_outgoing_files(const std::vector<std::string>& paths, std::vector<OutgoingFile>& files);

// One file read whole when it has at most `room` bytes. Platform file.
enum class OutgoingRead { ok, unreadable, too_big };
OutgoingRead read_outgoing_file(const std::string& path, uint64_t room, std::string& bytes);

// The paymail the sats and the ordinal go to: the first recipient's bare address, or the paymail of
// the first contact whose e-mail or paymail is that address. "The letter needs an address." for no
// address, "That contact has no paymail. The sats go there." for a matching contact without one.
// Caller holds state_mutex (reads `contacts`).
std::string sats_recipient(const std::string& to, std::string& error);

// The address the toll is paid to: for a paymail its house record's toll address ("That paymail has
// no spend address." when the record has none, else the lookup's sentence); a text without '@' is
// taken as a chain address unchanged. Any worker, no lock.
std::string toll_address_of_paymail(const std::string& paymail, std::string& error);

// Payments kept for letters that did not leave. The toll of `sats` to `recipient` (or the ordinal)
// paid by `mailbox` and not used yet; "" when none.
std::string unsent_toll_txid(const std::vector<UnsentPayment>& kept, const std::string& mailbox,
                             const std::string& recipient, int64_t sats);
std::string unsent_ordinal_txid(const std::vector<UnsentPayment>& kept, const std::string& mailbox,
                                const std::string& recipient, const std::string& ordinal);
// Keeps a payment made for a letter that did not leave (empty txids are not kept), at most
// kUnsentPaymentsKept e-mail entries and as many Skrit ones, the oldest of its kind dropped first.
// The e-mail lookups above never answer with a Skrit entry.
void keep_unsent_payment(std::vector<UnsentPayment>& kept, const UnsentPayment& payment);
// Forgets the payments the sent letter carried.
void forget_used_payments(std::vector<UnsentPayment>& kept, const std::string& mailbox, const std::string& sats_txid,
                          const std::string& ordinal_txid);
inline constexpr size_t kUnsentPaymentsKept = 50;

// The most Message-IDs `sent` keeps.
inline constexpr size_t kSentIdsKept = 200;

// Under state_mutex: the Message-ID joins `sent` (its last kSentIdsKept kept), the payments the letter
// carried leave `unsent_payments`, and the letter is filed with the mailbox `mailbox_user` that sent
// it: in live_letters (parked_letters while search results stand in) and sent_letters while that
// mailbox is the active one, else in that account's stored letters; then save_state.
void record_sent_letter(Letter letter, const std::string& mailbox_user, const std::string& sats_txid,
                        const std::string& ordinal_txid);

// The whole run on the job (steps: snapshot, files, wallet, probe, toll, ordinal, message, Sent copy,
// bookkeeping). Exactly what would be posted. Any worker thread.
SendEmailOutcome run_send_email(const SendEmailJob& job);

// The thread body: runs the job, frees it, posts the outcome to `window` (freeing the text itself
// when the post fails). Exactly one post per run.
void send_email_worker(SendEmailJob* job, void* window);
// Posts the text (wParam 1 when sent); false when it could not be posted, and the text is then
// freed. Platform file.
bool post_send_email_result(void* window, bool sent, std::unique_ptr<std::string> text);
