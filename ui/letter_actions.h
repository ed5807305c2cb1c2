// The list actions that change local marks and filing of letters, as plain functions over letters:
// which letters an action takes, the held, flag, trash and filing changes, the write-through of a
// copy's change to the stored letters, the purged-key test and the calendar offer of a letter. The
// window forms (letter_actions_win.h) call these under state_mutex on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/letter.h"
#include "core/records.h"
#include "mail/gmail_sign_in.h"
#include "mail/mail_settings.h"

// Indexes into `view` of the listed letters (`rows`) that are ticked and pass `test`; when there are
// none, `selected` alone when it is a valid index whose letter passes; else nothing.
std::vector<uint64_t> collect_letters(const std::vector<Letter>& view, const std::vector<uint64_t>& rows,
                                      int selected, const std::function<bool(const Letter&)>& test);

struct ViewContext;
// The rows (ascending) of `rows` whose letters are among `changed` (indexes into `view`) and no
// longer pass the box filter of `ctx`. A mark or a move changes only whether its own letter is
// listed, never the order of the rest, so these rows are all that leave the list.
std::vector<size_t> rows_leaving_view(const std::vector<Letter>& view, const std::vector<uint64_t>& rows,
                                      const std::vector<uint64_t>& changed, const ViewContext& ctx);

// The marks an action toggles.
enum class LetterMark { flagged, favourite, high_pri };
// Sets the mark on every letter when any of them lacks it, else clears it on all; answers the new
// value. Ticks stay.
bool toggle_mark_on(const std::vector<Letter*>& letters, LetterMark mark);

// Whether a letter may be moved to Held by hand, and the two moves.
bool may_move_to_held(const Letter& letter);
bool is_restorable_held(const Letter& letter);
void put_in_held(Letter& letter);
void take_from_held(Letter& letter);

// Gives the copy's held, pinned, released, trashed, ticked and mark fields to every letter of the
// lists that is same_letter with it.
void spread_marks(const Letter& copy, const std::vector<std::vector<Letter>*>& lists);

// Sets `trashed` to the new value and clears the tick of each letter; with `copies` the value goes
// to every letter of `stored` that is same_letter with it; `parked` (null when no search list is
// shown in e-mail mode) takes it likewise. Answers the server moves: in e-mail mode one per letter
// with a uid that is not outgoing, carrying its folder's stored UIDVALIDITY (the caller holds
// state_mutex); none in Skrit mode.
std::vector<ServerMove> trash_letters(const std::vector<Letter*>& letters, bool trashed, bool copies,
                                      const std::vector<std::vector<Letter>*>& stored, std::vector<Letter>* parked,
                                      bool skrit_mode);

struct PurgeTarget;
// Makes the moves on the server (to the Trash, or back with `restore`), every one even after a
// failure; answers "" when all went through, else "Trash on the server failed. " (or "Restore on
// the server failed. ") and the first error. Any thread; touches no shared state.
std::string make_server_moves(const MailSettings& settings, const std::vector<ServerMove>& moves, bool restore);

// The trash worker's job: its own copies of the settings and the Gmail sign-in.
struct TrashJob {
    MailSettings settings;
    GmailSignIn sign_in{};
    std::vector<ServerMove> moves;
    bool restore = false;
};
// The trash worker's work: the Gmail sign-in refreshed when it ran out (the fresh token stored in
// its account, under state_mutex), then make_server_moves. "" or the sentence for the status line.
// Any worker thread.
std::string run_trash_job(TrashJob& job);

// The letter as the empty-Trash action hands it to imap_delete_by_message_id, with its folder's stored
// UIDVALIDITY, so a renumbered folder is left alone. Caller holds state_mutex.
PurgeTarget purge_target_for(const Letter& letter);

// Removes the drafts whose ids are listed, keeping the order of the rest; answers how many went.
size_t remove_drafts_by_id(std::vector<Draft>& drafts, const std::vector<std::string>& ids);

// True when the letter's Message-ID, or its folder ("INBOX" for none), a tab and its uid, is listed.
bool is_purged(const Letter& letter, const std::vector<std::string>& purged);

// Files a letter: `how` 0 back to its box, 1 archive (or restore an archived one), 2 into folder
// `shelf_id`. Clears the tick. Answers the status text; a draft is refused with "A draft stays in
// Drafts." and left unchanged.
std::string file_letter_marks(Letter& letter, int how, const std::string& shelf_id);

// When `cal_date` is no calendar date, takes the date (and, when `cal_sub` is empty, the subject)
// from the notice block in the body. True when the letter then has a calendar date.
bool take_calendar_from_body(Letter& letter);
// Adds `text` to the note of `date`: the last entry with that date gets it on a new line unless it
// holds it already (an empty note becomes the text); without one a new entry is appended.
void merge_calendar_note(std::vector<CalendarNote>& notes, const std::string& date, const std::string& text);
