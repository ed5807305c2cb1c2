// What the main window does with a mail check's letter list, as plain functions: the merge of the
// checked list into the stored one, the account guard of mail results, the reply log kept after a
// check and the status texts of search results. No lock, no window: the callers hold state_mutex
// where they pass shared lists.
//
// A check works on a copy of the list taken when it started; the user may flag, file, hold, release
// or read letters while it runs. The merge therefore compares each stored letter with its marks at
// the start (a MarkSnapshot): a mark the user changed meanwhile wins over the checked copy, any other
// mark is the check's (its toll pass holds, numbers and answers letters).
#pragma once

#include "core/letter.h"
#include "core/records.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The marks of one letter that change on this machine, not on the server.
struct LocalMarks {
    bool held = false, unread = true, replied = false, trashed = false, released = false, pinned = false;
    bool flagged = false, favourite = false, high_pri = false, archived = false, cal_asked = false;
    std::string shelf, cal_date, cal_sub, invoice, paid;
    uint32_t invoice_index = 0;
    int64_t ask = 0;
    bool operator==(const LocalMarks&) const = default;
};
LocalMarks marks_of(const Letter& letter);

// The identity the merge joins letters by: the folder ("" counts as "INBOX") and the uid when the uid
// is not empty, else the Message-ID; empty when the letter has neither.
std::string merge_key(const Letter& letter);

// The marks of every letter of a list when a check starts, by merge_key.
using MarkSnapshot = std::unordered_map<std::string, LocalMarks>;
MarkSnapshot take_mark_snapshot(const std::vector<Letter>& letters);

// Makes `checked` the new `target` list. Each checked letter that names a stored letter takes over
// its local state: trashed, archived, folder mark, calendar marks, tick and fetch flag, a longer body,
// payment fields the check lacks, the invoice number and ask; held, release, replied, read, flag,
// favourite, priority, pin, invoice address and the payment that released it (`paid`, which the
// letter view may set meanwhile) come from the stored letter when `snapshot` shows they changed
// while the check ran (every one of them when the letter is missing from the snapshot, or no
// snapshot is given, except those the check decides: held, release, replied, read, the invoice
// address and `paid`). A stored letter the check no longer lists stays when the user changed it
// meanwhile. Letters `purged` names are dropped.
void merge_checked_letters(std::vector<Letter>& target, std::vector<Letter> checked, const MarkSnapshot* snapshot,
                           const std::vector<std::string>& purged);

// After the merge into `target` (a stored list): a payment the check's toll pass matched to a letter
// that, while the check ran, released another letter (the letter view, the Skrit inbox) stays with
// the letter that had it first; the check's letter is held again. `snapshot` as for the merge.
// Caller holds state_mutex.
void drop_credits_taken_meanwhile(std::vector<Letter>& target, const MarkSnapshot* snapshot);

// True when a mail result for `result_user` still belongs to the active mailbox `active_user`
// (compared lower-cased); an empty result user passes only when `empty_passes`.
bool result_for_active_mailbox(const std::string& result_user, const std::string& active_user, bool empty_passes);

// The entries of a check's reply log at most 86,400 seconds before `now`, in order.
std::vector<ReplyLogEntry> recent_reply_log(const std::vector<ReplyLogEntry>& entries, int64_t now);

// The status line of a search result page without an error: `shown` letters of `total` matches on
// page `page` (0 the newest) of `page_size`.
std::string search_status_text(size_t shown, size_t total, int page, int page_size);

// The sentence of an e-mail send result: the record's text when there is one, else "Sent." after a
// send that went and "The letter was not sent." after one that did not (a missing record included).
std::string send_result_text(bool sent, const std::string* text);
