// The mail check: one run lists one page of INBOX or the Sent folder, turns the summaries into
// letters merged with the ones the program keeps, runs the toll pass the letters layer installed,
// and hands back one MailCheckResult. The run works on its own snapshot (take_mail_check_job, under
// state_mutex) and changes no global list; the only globals it writes, under state_mutex, are a
// refreshed Gmail token (into the account it belongs to) and the folder's UIDVALIDITY, both only
// while the mailbox it listed is still the active one. The worker and the thread body run on one
// detached worker thread; the record goes to the main window with kMailCheckMessage.
#pragma once

#include "core/letter.h"
#include "core/records.h"
#include "core/worker_messages.h"
#include "mail/imap_session.h"
#include "mail/imap_summaries.h"
#include "mail/mail_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Refresh kinds.
inline constexpr int kCheckLatest = 0;
inline constexpr int kCheckUnread = 1;
inline constexpr int kCheckNew = 2;
inline constexpr int kCheckSent = 3;

// The most letters that count towards the list's size after a check.
inline constexpr size_t kCountableLetterCap = 200;

struct MailCheckResult {
    std::string error;
    std::string status;
    std::vector<Letter> letters;
    std::vector<std::string> sent_ids;
    std::vector<std::string> toll_seen;
    std::vector<ReplyLogEntry> reply_log;
    int32_t next_invoice = 1;
    uint64_t seen_uid = 0;
    int32_t replies_sent = 0;
    bool nothing_new = false;
    bool toll_primed = false;
    bool more_older = false;
    bool sent_box = false;
    bool older_page_empty = false;
    bool older_page = false;
    bool toll_pass = false;
    bool wall_set = false;
    bool wall_just_set = false;
    uint64_t wall_uid = 0;
    uint64_t lowest_uid = 0;
    std::string user;
    // How the listing's connection ended, so the receiver tells a lost mailbox from a refusal.
    ImapOutcome outcome = ImapOutcome::ok;
};

// Everything one run reads, copied before it starts.
struct MailCheckJob {
    MailSettings settings;
    bool toll_on = false;       // `auto` and `mail_wall` both on
    int64_t toll_minimum = 0;   // `min_sats` while `mail_wall` is on, else 0
    bool use_gmail = false;
    std::string reply_text;
    std::string pay_as;
    std::string client_id;
    std::string client_secret;
    OAuthToken token;
    std::vector<std::string> allow_list;
    int kind = kCheckLatest;
    int page_size = 100;        // below 1 becomes 100
    uint64_t before = 0;        // the paging cursor of the kind's group
    bool older_page = false;
    bool toll_pass = false;
};

// The run's snapshot of the settings and lists, with the record it starts from. The caller holds
// state_mutex. The UI-thread values (kind, page size, cursor, older page, toll pass) are the
// caller's to fill in.
void take_mail_check_job(MailCheckJob& job, MailCheckResult& record);

// The toll pass the letters layer hands over at start-up; it works on the run's list and record.
// Without one the check holds nothing back.
using MailTollPass = void (*)(const MailCheckJob& job, uint64_t old_seen_uid, uint64_t new_seen_uid,
                              std::vector<Letter>& letters, MailCheckResult& record);
void install_mail_toll_pass(MailTollPass pass);

// The payment-note reader ("X-Pennart" header and the "Paid" line of the body) the upper layers hand
// over at start-up. Without one a listed letter's payment fields stay as they were.
using PaymentNoteReader = void (*)(Letter& letter, const std::string& header_value, const std::string& body);
void install_payment_note_reader(PaymentNoteReader reader);
// Reads the note with the installed reader (nothing without one); `pay_real` becomes 0 when `pay_tx`
// changed, since the amount found on chain must be read again.
void read_payment_note(Letter& letter, const std::string& header_value, const std::string& body);

// A letter and a summary name the same letter: a summary with a UID, a letter that is not outgoing,
// the same folder ("" counts as "INBOX") and the same UID. A letter without a UID (its folder was
// renumbered, so its old UID was dropped) matches by equal Message-IDs in that folder. Letters
// that only share a Message-ID are different letters.
bool letter_matches_summary(const Letter& letter, const MessageSummary& summary);

// Starts the toll wall in the record (flag on, minimum above 0, no wall yet, not the Sent listing):
// wall_uid is the new seen UID, or the old one when the new one is 0.
void start_wall(MailCheckResult* record, bool flag, int64_t minimum, int kind, uint64_t new_seen_uid,
                uint64_t old_seen_uid);

// Copies a summary's fields into a letter, keeping its body, fetch flag and tick.
void apply_summary_to_letter(Letter& letter, const MessageSummary& summary, bool sent_copy);

// Drops the first countable letters (not sent copies, held, outgoing, trashed, released or paid, drafts or
// Skrit letters) beyond kCountableLetterCap; every other letter keeps its place.
void cap_countable_letters(std::vector<Letter>& letters);

// The run itself, on the job's own copies: the Gmail refresh, the listing (listed again from the
// top when the folder's UIDVALIDITY changed), the merge, the toll pass. Never null.
MailCheckResult* mail_check_worker(MailCheckJob& job, MailCheckResult* record);

// The thread body: runs the worker, wipes the job's secrets and posts the record to `window`.
void mail_check_thread(MailCheckJob* job, MailCheckResult* record, void* window);
// Posts the record; false when it could not be posted, and the record is then freed. Platform file.
bool post_mail_check_result(void* window, std::unique_ptr<MailCheckResult> record);
