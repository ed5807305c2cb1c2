/*
 * Joins the letters of a finished mail check with the stored list, which the user may have changed
 * meanwhile, and words the results. take_mark_snapshot records the marks under merge_key before
 * the check; merge_checked_letters later finds each pair by the same key, carries local state
 * across and replaces the list. drop_credits_taken_meanwhile then works on the merged list with
 * the same snapshot, so it has to run second. The remaining functions are independent of the
 * merge.
 */
#include "ui/mail_check_merge.h"

#include "core/text_helpers.h"
#include "letters/toll_credits.h"
#include "ui/letter_actions.h"

#include <algorithm>

namespace {

void carry_local_state(const Letter& old, Letter& fresh, const LocalMarks* start) {
    fresh.trashed = old.trashed;
    fresh.archived = old.archived;
    fresh.shelf = old.shelf;
    fresh.cal_asked = old.cal_asked;
    // An empty stored date does not overwrite, so a calendar date that came with the checked copy
    // survives.
    if (!old.cal_date.empty()) {
        fresh.cal_date = old.cal_date;
        fresh.cal_sub = old.cal_sub;
    }
    fresh.ticked = old.ticked;
    if (old.body_fetched) fresh.body_fetched = true;
    // The longer body wins: a stored body of 9,000 bytes is not replaced by a checked one of
    // 2,000.
    if (old.body.size() > fresh.body.size()) fresh.body = old.body;
    // The flag tells "has no attachments" from "not looked at yet"; an empty list by itself could
    // mean either.
    if (!fresh.attachments_known && old.attachments_known) {
        fresh.attachments = old.attachments;
        fresh.attachments_known = true;
    }
    if (fresh.pay_tx.empty() && !old.pay_tx.empty()) {
        fresh.pay_tx = old.pay_tx;
        fresh.pay_sats = old.pay_sats;
    }
    // Runs after the payment id may have been taken over, so the amount follows when both copies
    // name the same payment and stays behind when they differ.
    if (fresh.pay_real == 0 && fresh.pay_tx == old.pay_tx) fresh.pay_real = old.pay_real;
    if (old.invoice_index != 0) {
        fresh.invoice_index = old.invoice_index;
        if (old.ask > 0) fresh.ask = old.ask;
    }
    // Marks only the user sets: the checked copy holds them as they were at the start.
    fresh.flagged = old.flagged;
    fresh.favourite = old.favourite;
    fresh.high_pri = old.high_pri;
    fresh.pinned = old.pinned;
    // Marks the check decides too (the toll pass holds, releases and answers letters, the server
    // says what was read): the user's change since the start wins, otherwise the check's value.
    if (!start) return;
    // Example: held was false at the start and the user holds the letter, so the stored true
    // differs and wins. A mark changed and then changed back equals the start, and the check's
    // value stands.
    if (old.held != start->held) fresh.held = old.held;
    if (old.released != start->released) fresh.released = old.released;
    if (old.replied != start->replied) fresh.replied = old.replied;
    if (old.unread != start->unread) fresh.unread = old.unread;
    if (old.invoice != start->invoice) fresh.invoice = old.invoice;
    if (old.paid != start->paid) fresh.paid = old.paid;
}

}  // namespace

LocalMarks marks_of(const Letter& l) {
    LocalMarks m;
    m.held = l.held;
    m.unread = l.unread;
    m.replied = l.replied;
    m.trashed = l.trashed;
    m.released = l.released;
    m.pinned = l.pinned;
    m.flagged = l.flagged;
    m.favourite = l.favourite;
    m.high_pri = l.high_pri;
    m.archived = l.archived;
    m.cal_asked = l.cal_asked;
    m.shelf = l.shelf;
    m.cal_date = l.cal_date;
    m.cal_sub = l.cal_sub;
    m.invoice = l.invoice;
    m.paid = l.paid;
    m.invoice_index = l.invoice_index;
    m.ask = l.ask;
    return m;
}

// The uid comes first here, whereas same_letter prefers the Message-ID. The folder is part of the
// key because uids repeat between folders: uid 17 without a folder gives "INBOX", a tab and "17".
// The leading newline keeps Message-ID keys apart from those.
std::string merge_key(const Letter& l) {
    if (!l.uid.empty()) return (l.folder.empty() ? std::string("INBOX") : l.folder) + '\t' + l.uid;
    if (!l.message_id.empty()) return "\n" + l.message_id;
    return {};
}

MarkSnapshot take_mark_snapshot(const std::vector<Letter>& letters) {
    MarkSnapshot snapshot;
    snapshot.reserve(letters.size());
    for (const Letter& l : letters) {
        std::string key = merge_key(l);
        // emplace keeps the first entry, so of two letters with one key the earlier sets the
        // marks.
        if (!key.empty()) snapshot.emplace(std::move(key), marks_of(l));
    }
    return snapshot;
}

void merge_checked_letters(std::vector<Letter>& target, std::vector<Letter> checked, const MarkSnapshot* snapshot,
                           const std::vector<std::string>& purged) {
    std::unordered_map<std::string, size_t> by_key;
    by_key.reserve(target.size());
    for (size_t i = 0; i < target.size(); ++i) {
        std::string key = merge_key(target[i]);
        if (!key.empty()) by_key.emplace(std::move(key), i);
    }
    std::vector<bool> matched(target.size(), false);
    for (Letter& fresh : checked) {
        const std::string key = merge_key(fresh);
        // A letter without a key, or with one no stored letter has, goes into the new list as the
        // check delivered it.
        if (key.empty()) continue;
        auto found = by_key.find(key);
        if (found == by_key.end()) continue;
        // Stays null when the snapshot lacks the letter; carry_local_state then leaves the marks
        // the check decides at the check's values.
        const LocalMarks* start = nullptr;
        if (snapshot) {
            auto s = snapshot->find(key);
            if (s != snapshot->end()) start = &s->second;
        }
        carry_local_state(target[found->second], fresh, start);
        matched[found->second] = true;
    }
    // A letter the check left out of its list is kept when the user changed it while the check ran:
    // the change would be lost with it.
    if (snapshot) {
        for (size_t i = 0; i < target.size(); ++i) {
            if (matched[i]) continue;
            auto s = snapshot->find(merge_key(target[i]));
            // An unmatched letter whose marks are unchanged, or were never recorded, goes away
            // with the old list.
            if (s != snapshot->end() && !(s->second == marks_of(target[i]))) checked.push_back(std::move(target[i]));
        }
    }
    // Comes last so that it also removes purged letters which the loop above kept for their
    // changed marks.
    checked.erase(std::remove_if(checked.begin(), checked.end(),
                                 [&](const Letter& l) { return !purged.empty() && is_purged(l, purged); }),
                  checked.end());
    target = std::move(checked);
}

void drop_credits_taken_meanwhile(std::vector<Letter>& target, const MarkSnapshot* snapshot) {
    // Without the marks of the start nothing tells the check's new matches from older ones.
    if (!snapshot) return;
    for (Letter& l : target) {
        // The pass only ever sets `paid`; a release by the letter view sets `released` with it.
        if (l.paid.empty() || l.released) continue;
        auto s = snapshot->find(merge_key(l));
        if (s != snapshot->end() && s->second.paid == l.paid) continue;  // it had it before the check
        if (!txid_credited_elsewhere(l.paid, l)) continue;
        // Example: the check matched a payment to letter B while the user released letter A with
        // it. B loses the payment and is held again, and A keeps its release.
        l.paid.clear();
        l.held = true;
    }
}

bool result_for_active_mailbox(const std::string& result_user, const std::string& active_user, bool empty_passes) {
    if (result_user.empty()) return empty_passes;
    // With no active user, a result that names one is refused.
    return lower_copy(result_user) == lower_copy(active_user);
}

std::vector<ReplyLogEntry> recent_reply_log(const std::vector<ReplyLogEntry>& entries, int64_t now) {
    std::vector<ReplyLogEntry> kept;
    // The limit itself is kept: at `now` 200000 an entry of 113600 stays and one of 113599 goes.
    for (const ReplyLogEntry& e : entries)
        if (e.ts >= now - 86400) kept.push_back(e);
    return kept;
}

std::string search_status_text(size_t shown, size_t total, int page, int page_size) {
    if (shown == 0 && page == 0) return "No letters matched.";
    // Tested before the counts, so a later page gives this text even when it is empty or short.
    if (page >= 1) return "Older matches.";
    if (shown < total) return "Showing the latest " + std::to_string(page_size) + " matches.";
    if (shown == 1) return "1 letter.";
    return std::to_string(shown) + " letters.";
}

std::string send_result_text(bool sent, const std::string* text) {
    if (text && !text->empty()) return *text;
    return sent ? "Sent." : "The letter was not sent.";
}
