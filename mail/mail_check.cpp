/*
 * Lists one page of a mailbox and folds it into a private copy of the letters. take_mail_check_job
 * copies the globals, mail_check_worker refreshes the token, lists, merges and filters on that
 * copy, and mail_check_thread hands the record on. Since job and record belong to the run alone,
 * the worker locks state_mutex only for short touches of shared state and not while it lists. An
 * early return leaves the letters in the record unmerged, so the error or status fields tell the
 * receiver what happened.
 */
#include "mail/mail_check.h"

#include "wallet/wallet_files.h"
#include "core/app_state.h"
#include "core/text_helpers.h"
#include "mail/imap_folders.h"
#include "mail/oauth.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Both hooks are null until installed. A user loads the pointer into a local first, so the null
// test and the call see the same value.
std::atomic<MailTollPass> toll_pass_hook{nullptr};
std::atomic<PaymentNoteReader> payment_note_hook{nullptr};

std::string inbox_if_empty(const std::string& folder) { return folder.empty() ? "INBOX" : folder; }

// A letter the list keeps although the listing may not name it again.
bool worth_keeping(const Letter& l) {
    // Without a toll pass, an INBOX letter that has none of these marks leaves the list before the
    // merge and returns only if the new page names it.
    return l.outgoing || l.held || l.pinned || l.flagged || l.favourite || l.high_pri || l.released || l.trashed ||
           l.sent_copy || l.archived || !l.shelf.empty() || l.cal_asked;
}

// Uses the listing's own lowest UID when it has one, else the smallest in the summaries. Zero
// means unknown: with UIDs 41, 38 and 40 the answer is 38, and a UID that reads as 0 is skipped so
// that it can't become the minimum.
uint64_t lowest_of(uint64_t listed_lowest, const std::vector<MessageSummary>& summaries) {
    if (listed_lowest != 0) return listed_lowest;
    uint64_t low = 0;
    for (const auto& s : summaries) {
        uint64_t n = letter_uid_number(s.uid);
        if (n != 0 && (low == 0 || n < low)) low = n;
    }
    return low;
}

std::string listing_status(const MailCheckJob& job, uint64_t old_seen_uid, size_t n, uint64_t total) {
    if (n == 0) {
        if (job.kind == kCheckUnread) return "No unread letters.";
        if (job.kind == kCheckSent) return "No sent letters.";
        return "No letters in the recent mail.";
    }
    if (job.kind == kCheckUnread) return "Showing unread letters.";
    if (job.kind == kCheckSent) return "Showing sent mail.";
    if (job.kind == kCheckNew)
        return old_seen_uid != 0 ? "New mail."
                                 : "Showing the latest mail. Refresh again for mail that arrives after this.";
    if (job.older_page) return "Older mail.";
    // The order of these tests matters. With a page size of 100, 100 of 250 letters gives "Showing
    // 100 of 250.", 30 of 30 falls through to "Showing 30 letters.", and 100 of 100 reaches the
    // last line.
    if (n < total) return "Showing " + std::to_string(n) + " of " + std::to_string(total) + ".";
    if (n < static_cast<size_t>(job.page_size))
        return "Showing " + std::to_string(n) + (n == 1 ? " letter." : " letters.");
    return "Showing the latest " + std::to_string(job.page_size) + ".";
}

// Stores the listed folder's UIDVALIDITY while the listed mailbox is still the active one; true
// when the folder was renumbered since the last listing.
bool note_folder_validity(const std::string& mailbox_user, const std::string& folder, uint64_t validity) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    // The user may have switched accounts while the listing ran; the number would then be filed
    // under another mailbox's folder. The false returned here also keeps the worker from listing
    // again.
    if (!same_user(::user, mailbox_user)) return false;
    return record_folder_validity(folder, validity);
}

void merge_summaries(const MailCheckJob& job, const std::vector<MessageSummary>& summaries,
                     std::vector<Letter>& list) {
    for (const auto& s : summaries) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Letter& l) { return letter_matches_summary(l, s); });
        if (it == list.end()) {
            list.push_back(init_letter());
            // push_back may move the whole vector, so the iterator is taken afresh. Letters added
            // here are searched for the summaries that follow, so a repeated UID updates one
            // letter instead of adding a second.
            it = list.end() - 1;
        }
        apply_summary_to_letter(*it, s, job.kind == kCheckSent);
        read_payment_note(*it, s.payment_header, it->body);
    }
}

}  // namespace

void install_mail_toll_pass(MailTollPass toll_pass) { toll_pass_hook.store(toll_pass); }
void install_payment_note_reader(PaymentNoteReader reader) { payment_note_hook.store(reader); }

void read_payment_note(Letter& letter, const std::string& header_value, const std::string& body) {
    PaymentNoteReader read_note = payment_note_hook.load();
    if (!read_note) return;
    // The reader changes the letter in place, so the old value has to be copied before the call
    // for the comparison to mean anything.
    const std::string before = letter.pay_tx;
    read_note(letter, header_value, body);
    if (letter.pay_tx != before) letter.pay_real = 0;
}

// Settings go into the job, while the lists and counters the run may change go into the record.
// The two must come from one hold of the lock, or the letters could belong to a different account
// than the login.
void take_mail_check_job(MailCheckJob& job, MailCheckResult& record) {
    job.settings = make_mail_settings();
    job.toll_on = auto_reply && mail_wall;
    job.toll_minimum = mail_wall ? min_sats : 0;
    job.use_gmail = use_gmail;
    job.reply_text = reply;
    job.pay_as = pay_as;
    job.client_id = client_id;
    job.client_secret = client_secret;
    // The token carries its user along, which lets store_gmail_token find the right account even
    // after a switch.
    job.token = OAuthToken{user, access_token, refresh, token_expiry};
    job.allow_list = allow_list;
    record.letters = live_letters;
    record.sent_ids = sent;
    record.next_invoice = static_cast<int32_t>(next_invoice);
    record.seen_uid = seen_uid;
    record.toll_seen = toll_seen;
    record.reply_log = reply_log;
    record.toll_primed = toll_primed;
    record.user = job.settings.user;
    record.wall_set = wall_set;
    record.wall_uid = wall_uid;
}

bool letter_matches_summary(const Letter& letter, const MessageSummary& summary) {
    // copies of one letter (a list's copy, a letter sent to oneself) share a Message-ID but are
    // letters of their own; only the folder's own number names a letter
    if (letter.outgoing || summary.uid.empty() || inbox_if_empty(letter.folder) != inbox_if_empty(summary.folder))
        return false;
    // Once a letter has a UID, the Message-ID no longer counts: UID 12 and a summary with UID 57
    // stay apart even when their Message-IDs are equal.
    if (!letter.uid.empty()) return letter.uid == summary.uid;
    // a letter whose number was dropped because the folder was renumbered keeps its marks
    return !summary.message_id.empty() && summary.message_id == letter.message_id;
}

void start_wall(MailCheckResult* record, bool flag, int64_t minimum, int kind, uint64_t new_seen_uid,
                uint64_t old_seen_uid) {
    // A wall that is already set stays as it is, so later checks don't move wall_uid forward.
    if (!record || !flag || minimum <= 0 || record->wall_set || kind == kCheckSent) return;
    record->wall_set = true;
    record->wall_just_set = true;
    record->wall_uid = new_seen_uid != 0 ? new_seen_uid : old_seen_uid;
}

void apply_summary_to_letter(Letter& letter, const MessageSummary& s, bool sent_copy) {
    letter.uid = s.uid;
    letter.message_id = s.message_id;
    letter.from = s.from;
    letter.to = s.to;
    letter.subject = s.subject;
    letter.date = s.date;
    letter.references = s.references;
    letter.auto_submitted = s.auto_submitted;
    letter.precedence = s.precedence;
    letter.unread = s.unread;
    letter.in_reply = s.in_reply_to;
    letter.list_unsub = s.list_unsubscribe;
    letter.auth = s.authentication_results;
    letter.outgoing = false;
    letter.folder = inbox_if_empty(s.folder);
    // Only a ten-character date is taken, and only when the letter has none, so listing a letter
    // again doesn't overwrite its date. The subject is copied in the same branch to keep the pair
    // together.
    if (letter.cal_date.empty() && s.cal_date.size() == 10) {
        letter.cal_date = s.cal_date;
        letter.cal_sub = s.cal_subject;
    }
    letter.sent_copy = sent_copy;
}

void cap_countable_letters(std::vector<Letter>& letters) {
    auto countable = [](const Letter& l) {
        // A letter a payment released is kept like one released by hand: its `paid` is the record
        // that the payment was used.
        return !l.sent_copy && !l.held && !l.outgoing && !l.trashed && !l.released && l.paid.empty() &&
               l.folder != "draft" && l.folder != "skrit";
    };
    size_t count = static_cast<size_t>(std::count_if(letters.begin(), letters.end(), countable));
    if (count <= kCountableLetterCap) return;
    // With 203 countable letters and a cap of 200, drop is 3 and the first three countable ones
    // go; letters that don't count are passed over without using up the drop.
    size_t drop = count - kCountableLetterCap;
    // Compacted in place: a second list of every letter would cost more than the pass around it.
    size_t out = 0;
    for (size_t i = 0; i < letters.size(); ++i) {
        if (drop > 0 && countable(letters[i])) {
            --drop;
            continue;
        }
        // The index test avoids moving a letter onto itself, which could lose its strings.
        if (out != i) letters[out] = std::move(letters[i]);
        ++out;
    }
    letters.erase(letters.begin() + static_cast<std::ptrdiff_t>(out), letters.end());
}

// The record may be null and is then allocated here; either way the caller owns the pointer
// returned. The job is changed too: its page size, token and cursor can differ afterwards.
MailCheckResult* mail_check_worker(MailCheckJob& job, MailCheckResult* record) {
    if (!record) record = new MailCheckResult;
    if (job.page_size < 1) job.page_size = 100;
    record->sent_box = job.kind == kCheckSent;
    record->older_page = job.older_page;
    record->toll_pass = job.toll_pass;

    if (job.use_gmail) {
        std::string error = refresh_gmail_token(job.client_id, job.client_secret, job.token);
        if (!error.empty()) {
            record->error = error;
            return record;
        }
        job.settings.access_token = job.token.access_token;
        // Stored before the listing starts, so the refreshed token is kept even if the listing
        // then fails.
        store_gmail_token(job.token);
    }

    const uint64_t old_seen_uid = record->seen_uid;
    uint64_t listing_seen = old_seen_uid;
    std::vector<MessageSummary> summaries;
    uint64_t new_seen_uid = 0, lowest = 0, total = 0, validity = 0;
    bool more = false;
    std::string error;
    // A renumbered folder is listed once more from its newest page: the stored UIDs, the cursor and
    // the highest seen UID all named letters of the old numbering.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The outputs are reset on each attempt, so the second listing inherits no letters or
        // counts from the first.
        summaries.clear();
        new_seen_uid = listing_seen;
        more = false;
        lowest = total = validity = 0;
        error = list_folder_page(job.settings, job.kind, listing_seen, job.page_size, job.before, summaries,
                                 new_seen_uid, more, lowest, total, &validity, &record->outcome);
        if (!error.empty() || validity == 0) break;
        // The Sent folder's name is known only from a listed summary, so an empty Sent page leaves
        // its validity unrecorded.
        std::string folder = job.kind == kCheckSent ? (summaries.empty() ? "" : summaries.front().folder) : "INBOX";
        if (folder.empty()) break;
        // If 7 was stored and the server reports 9, the first attempt records 9, drops the old
        // UIDs below and lists again. The attempt test bounds this to one repeat, even if the
        // number changes once more.
        if (!note_folder_validity(record->user, folder, validity) || attempt == 1) break;
        for (Letter& l : record->letters)
            if (!l.outgoing && inbox_if_empty(l.folder) == folder) l.uid.clear();
        job.before = 0;
        listing_seen = 0;
    }
    record->error = error;
    record->more_older = more;
    // UIDs count per folder, so a Sent listing must not move the INBOX mark.
    if (job.kind != kCheckSent) record->seen_uid = new_seen_uid;

    if (!error.empty()) return record;
    // A renumbered folder has set the cursor back to 0, so its fresh listing is not taken for an
    // empty older page.
    if (summaries.empty() && job.before != 0) {
        record->older_page_empty = true;
        return record;
    }
    if (summaries.empty() && job.kind == kCheckNew) {
        // This path returns before the toll pass, so the wall is started here or an empty check
        // would not set it.
        start_wall(record, job.toll_on, job.toll_minimum, job.kind, new_seen_uid, old_seen_uid);
        record->nothing_new = true;
        record->status = "No new mail.";
        return record;
    }
    record->status = listing_status(job, old_seen_uid, summaries.size(), total);

    std::vector<Letter> list;
    std::vector<Letter> local_sent;
    for (Letter& l : record->letters) {
        if (job.kind == kCheckSent) {
            // For Sent, the list starts empty and local copies are set aside. The Message-ID is
            // required because it is what later decides whether the server listed the same letter.
            if ((l.outgoing || l.sent_copy) && l.folder != "skrit" && !l.message_id.empty()) local_sent.push_back(l);
            continue;
        }
        if (!l.owner.empty() && !same_user(l.owner, record->user)) continue;
        if (job.toll_pass || worth_keeping(l)) list.push_back(l);
    }
    merge_summaries(job, summaries, list);
    record->lowest_uid = lowest_of(lowest, summaries);

    if (job.kind == kCheckSent) {
        std::vector<Letter> shown_sent;
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            // Copied under the lock so that the matching below can run without holding it.
            shown_sent = sent_letters;
        }
        for (Letter& l : list) {
            if (l.uid.empty()) continue;
            auto it = std::find_if(shown_sent.begin(), shown_sent.end(), [&](const Letter& s) { return s.uid == l.uid; });
            if (it == shown_sent.end()) continue;
            // Sent letters were built anew from their summaries, so body, marks and calendar
            // fields have to be brought over from the copy on display. Empty bodies and calendar
            // values are not copied, so they can't blank what the summary gave.
            if (!it->body.empty()) l.body = it->body, l.text_part = it->text_part;
            l.body_fetched = it->body_fetched;
            l.ticked = it->ticked;
            l.trashed = it->trashed;
            l.archived = it->archived;
            l.shelf = it->shelf;
            if (!it->cal_date.empty()) l.cal_date = it->cal_date;
            if (!it->cal_sub.empty()) l.cal_sub = it->cal_sub;
            l.cal_asked = it->cal_asked;
            l.favourite = it->favourite;
            l.high_pri = it->high_pri;
        }
        // A local copy missing from the page is appended, so a letter just sent stays visible
        // until the server lists it.
        for (const Letter& s : local_sent) {
            bool listed = std::any_of(list.begin(), list.end(), [&](const Letter& l) { return l.message_id == s.message_id; });
            if (!listed) list.push_back(s);
        }
        // The earlier status counted only summaries; with local copies added, the list may hold
        // letters although the page was empty.
        if (job.older_page)
            record->status = "Older sent mail.";
        else if (list.empty())
            record->status = "No sent letters.";
        else
            record->status = "Showing the latest " + std::to_string(job.page_size) + " sent.";
    } else {
        if (MailTollPass run_pass = toll_pass_hook.load()) run_pass(job, old_seen_uid, new_seen_uid, list, *record);
        else cap_countable_letters(list);
    }
    // The next check uses this stamp to leave out letters of another account; letters with an
    // empty owner pass that test.
    for (Letter& l : list) l.owner = record->user;
    record->letters = std::move(list);
    return record;
}

void mail_check_thread(MailCheckJob* job, MailCheckResult* record, void* window) {
    record = mail_check_worker(*job, record);
    // The client secret must be wiped by hand before the delete, since only MailSettings wipes its
    // own strings on destruction. The job must come from new, and the record is given up to the
    // post call.
    wipe_string(job->settings.pass);
    wipe_string(job->client_secret);
    delete job;
    post_mail_check_result(window, std::unique_ptr<MailCheckResult>(record));
}
