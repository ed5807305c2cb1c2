/*
 * Picks the letters an action takes and changes their fields in place, while the caller supplies
 * the view, the lists and the lock. A change flows one way: collect_letters gives indexes, a mark
 * or filing function alters those letters, and spread_marks or trash_letters carries the values to
 * matching letters in other lists. trash_letters itself makes no network call; it returns
 * ServerMove records that run_trash_job sends later, so the local change does not wait for the
 * server. The folder validity is read while those records are built, which is why that step
 * belongs under state_mutex and the sending does not.
 */
#include "ui/letter_actions.h"

#include <algorithm>

#include "letters/calendar_notice.h"
#include "mail/imap_folder_ops.h"
#include "mail/mail_settings.h"
#include "ui/letter_views.h"

namespace {

// Answers a pointer to member, so toggle_mark_on needs one body for the three marks. A new
// LetterMark value without its own case would act on `flagged`.
bool Letter::*mark_field(LetterMark mark) {
    switch (mark) {
    case LetterMark::favourite:
        return &Letter::favourite;
    case LetterMark::high_pri:
        return &Letter::high_pri;
    default:
        return &Letter::flagged;
    }
}

}  // namespace

std::vector<uint64_t> collect_letters(const std::vector<Letter>& view, const std::vector<uint64_t>& rows,
                                      int selected, const std::function<bool(const Letter&)>& test) {
    std::vector<uint64_t> out;
    // Bounds are checked before `view[i]` is read, so a row left over from a longer view is
    // skipped.
    for (uint64_t i : rows)
        if (i < view.size() && view[i].ticked && test(view[i])) out.push_back(i);
    // The selection counts only when no ticked letter passed. With letters 2 and 5 ticked and 7
    // selected, the answer is {2, 5}; if both fail `test`, it is {7}, provided that 7 passes.
    if (out.empty() && selected >= 0 && static_cast<size_t>(selected) < view.size() &&
        test(view[static_cast<size_t>(selected)]))
        out.push_back(static_cast<uint64_t>(selected));
    return out;
}

std::vector<size_t> rows_leaving_view(const std::vector<Letter>& view, const std::vector<uint64_t>& rows,
                                      const std::vector<uint64_t>& changed, const ViewContext& ctx) {
    // One flag per letter of the view saves searching `changed` again for every row.
    std::vector<bool> is_changed(view.size(), false);
    for (uint64_t i : changed)
        if (i < view.size()) is_changed[i] = true;
    std::vector<size_t> out;
    for (size_t row = 0; row < rows.size(); ++row) {
        const uint64_t i = rows[row];
        // The answer holds row positions, not view indexes: with `rows` {4, 7, 9} and letter 7
        // changed out of the box, it is {1}.
        if (i < view.size() && is_changed[i] && !letter_in_view(view[i], ctx)) out.push_back(row);
    }
    return out;
}

bool toggle_mark_on(const std::vector<Letter*>& letters, LetterMark mark) {
    bool Letter::*field = mark_field(mark);
    // The new value is settled before the first write, so a mixed selection ends up uniform: marks
    // {1, 0, 1} become {1, 1, 1}, and the next toggle clears them all. An empty list answers
    // false.
    bool set = std::any_of(letters.begin(), letters.end(), [&](const Letter* l) { return !(l->*field); });
    for (Letter* l : letters) l->*field = set;
    return set;
}

bool may_move_to_held(const Letter& l) { return !l.held && !l.sent_copy && !l.outgoing && l.folder != "draft"; }

bool is_restorable_held(const Letter& l) { return l.held && !l.trashed; }

// Held and released are opposites, and pinned follows held; this and take_from_held set all three
// together to keep that so. Trashed is cleared too, so a trashed letter moved here leaves the
// Trash.
void put_in_held(Letter& l) {
    l.held = true, l.pinned = true, l.released = false, l.trashed = false, l.ticked = false;
}

void take_from_held(Letter& l) { l.released = true, l.held = false, l.pinned = false, l.ticked = false; }

void spread_marks(const Letter& v, const std::vector<std::vector<Letter>*>& lists) {
    for (std::vector<Letter>* list : lists)
        for (Letter& l : *list) {
            // `v` may itself be an element of one of the lists, so it is told apart by address.
            if (&l == &v || !same_letter(v, l)) continue;
            l.held = v.held, l.pinned = v.pinned, l.released = v.released, l.trashed = v.trashed;
            l.ticked = v.ticked, l.flagged = v.flagged, l.favourite = v.favourite, l.high_pri = v.high_pri;
        }
}

// The local change is made to every letter given, including those that yield no server move. A
// letter counts as its own copy when it lies in `stored` or `parked`, hence the address tests.
std::vector<ServerMove> trash_letters(const std::vector<Letter*>& letters, bool trashed, bool copies,
                                      const std::vector<std::vector<Letter>*>& stored, std::vector<Letter>* parked,
                                      bool skrit_mode) {
    std::vector<ServerMove> moves;
    for (Letter* l : letters) {
        l->trashed = trashed;
        l->ticked = false;
        if (copies)
            for (std::vector<Letter>* list : stored)
                for (Letter& s : *list)
                    if (&s != l && same_letter(*l, s)) s.trashed = trashed;
        if (parked)
            for (Letter& p : *parked)
                if (&p != l && same_letter(*l, p)) p.trashed = trashed;
        // Without a uid the server letter cannot be named, and an outgoing one gets no move
        // either.
        if (skrit_mode || l->uid.empty() || l->outgoing) continue;
        const std::string& folder = folder_or_inbox(l->folder);
        // The validity is taken now, under the caller's lock, and travels with the uid, because a
        // uid has meaning only together with the UIDVALIDITY of its folder.
        moves.push_back(ServerMove{l->uid, folder, stored_folder_validity(folder), {}});
    }
    return moves;
}

std::string make_server_moves(const MailSettings& settings, const std::vector<ServerMove>& moves, bool restore) {
    std::string error;
    for (const ServerMove& m : moves) {
        std::string e = imap_trash_or_restore(settings, m.folder, m.uid, !restore, m.uid_validity);
        // Later errors are dropped in favour of the first, but the loop goes on, so one refused
        // letter does not hold back the others.
        if (error.empty()) error = e;
    }
    if (error.empty()) return {};
    return std::string(restore ? "Restore on the server failed. " : "Trash on the server failed. ") + error;
}

// A failed sign-in ends the job before any move is tried, and its error is answered without the
// "failed" prefix that make_server_moves adds.
std::string run_trash_job(TrashJob& job) {
    std::string error = refresh_sign_in(job.sign_in, job.settings);
    return error.empty() ? make_server_moves(job.settings, job.moves, job.restore) : error;
}

// The count is of drafts removed, not of ids: an id listed twice counts once, and an unknown id
// counts nothing.
size_t remove_drafts_by_id(std::vector<Draft>& drafts, const std::vector<std::string>& ids) {
    size_t before = drafts.size();
    std::erase_if(drafts, [&](const Draft& d) { return std::find(ids.begin(), ids.end(), d.id) != ids.end(); });
    return before - drafts.size();
}

bool is_purged(const Letter& l, const std::vector<std::string>& purged) {
    auto listed = [&](const std::string& key) { return std::find(purged.begin(), purged.end(), key) != purged.end(); };
    // The empty tests matter: without them a letter lacking a Message-ID would match an empty
    // entry in the list. The second key looks like "INBOX", a tab, then "42".
    if (!l.message_id.empty() && listed(l.message_id)) return true;
    return !l.uid.empty() && listed(folder_or_inbox(l.folder) + "\t" + l.uid);
}

// After any of these paths a letter is never both archived and on a shelf. Any `how` other than 0
// or 1 files into `shelf_id`, and `how` 0 leaves the held and trashed marks as they are.
std::string file_letter_marks(Letter& l, int how, const std::string& shelf_id) {
    if (l.folder == "draft") return "A draft stays in Drafts.";
    std::string text;
    if (how == 0) {
        l.archived = false;
        l.shelf.clear();
        text = "Back in its box.";
    } else if (how == 1) {
        if (l.archived) {
            l.archived = false;
            text = "Restored.";
        } else {
            l.archived = true, l.held = false, l.trashed = false;
            l.shelf.clear();
            text = "Archived.";
        }
    } else {
        l.shelf = shelf_id;
        l.archived = false, l.held = false, l.trashed = false;
        text = "Filed.";
    }
    l.ticked = false;
    return text;
}

bool take_calendar_from_body(Letter& l) {
    // A valid date already on the letter wins: the body is then not read at all, not even for a
    // missing subject.
    if (!is_calendar_date(l.cal_date)) {
        // Both searches below start at this sentence, so a "Date: " or "Subject: " earlier in the
        // body is not taken.
        size_t marker = l.body.find("A calendar notice has been added.");
        if (marker != std::string::npos) {
            size_t at = l.body.find("Date: ", marker);
            // 16 is the 6 characters of "Date: " plus the 10 of the date, so the substr below
            // yields a full date.
            if (at != std::string::npos && l.body.size() - at >= 16) {
                std::string date = l.body.substr(at + 6, 10);
                if (is_calendar_date(date)) l.cal_date = date;
            }
            if (l.cal_sub.empty()) {
                size_t s = l.body.find("Subject: ", marker);
                if (s != std::string::npos) {
                    s += 9;
                    size_t end = l.body.find('\n', s);
                    std::string line = l.body.substr(s, end == std::string::npos ? std::string::npos : end - s);
                    // The line was cut at '\n', so a body with CRLF line ends leaves a '\r' to
                    // drop.
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    l.cal_sub = clean_calendar_subject(line);
                }
            }
        }
    }
    return is_calendar_date(l.cal_date);
}

void merge_calendar_note(std::vector<CalendarNote>& notes, const std::string& date, const std::string& text) {
    // Searched from the back so that the last entry wins when a date occurs more than once.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
        if (it->date != date) continue;
        if (it->note.empty()) it->note = text;
        else if (!text.empty() && it->note.find(text) == std::string::npos) it->note += "\r\n" + text;
        return;
    }
    notes.push_back({date, text});
}

PurgeTarget purge_target_for(const Letter& l) {
    return PurgeTarget{l.uid, l.folder, l.message_id, stored_folder_validity(l.folder)};
}
