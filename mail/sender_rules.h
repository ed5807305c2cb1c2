// Sender rules and the server moves they leave waiting. A rule files the letters of one sender into
// a user folder or the Trash; a Trash rule also queues a move to the server's Trash folder, which
// flush_server_moves hands to one short-lived worker. A rule acts once per letter: on the letter's
// arrival (apply_rules_to_arrivals) or when the rules change (apply_rules), so the user's own filing
// of such a letter afterwards stands. A rule releases a held e-mail letter only when its sender is
// authenticated (mail/sender_auth.h). The queue is saved with the state ("server_moves"), so moves
// survive a restart, and a move the mailbox could not be reached for is queued again.
// Every function here except server_move_worker runs with state_mutex held by its caller, or takes it
// itself where the line says so.
#pragma once

#include "core/letter.h"
#include "core/records.h"
#include "mail/mail_jobs.h"
#include "mail/mail_settings.h"

#include <string>
#include <vector>

// The worker's parameter: the settings of the mailbox the moves belong to, and the moves.
struct ServerMoveJob {
    MailSettings settings;
    std::vector<ServerMove> moves;
};
void destroy_server_move_job(ServerMoveJob* job);

// Queues a move to the Trash for an e-mail letter with a UID that is not outgoing (nothing for a
// Skrit letter), with the folder's stored UIDVALIDITY and the active mailbox user. Caller holds
// state_mutex.
void queue_server_move(const Letter& letter);

// The first rule for the letter's kind and sender decides; true when the letter changed.
bool apply_rules_to_letter(Letter& letter);

// A key that names a letter across checks: its Message-ID, else its folder and UID.
std::string letter_arrival_key(const Letter& letter);
// The keys of a list, for apply_rules_to_arrivals after the list is merged.
std::vector<std::string> letter_arrival_keys(const std::vector<Letter>& letters);
// The rules on the letters of live_letters whose key is not in `known` (sorted or not): the letters
// a check just brought. Caller holds state_mutex; returns how many changed.
int apply_rules_to_arrivals(const std::vector<std::string>& known);

// The moves of `user` taken out of the queue (the others stay). Caller holds state_mutex.
std::vector<ServerMove> take_server_moves(const std::string& user);

// The worker body: each move in order through imap_trash_or_restore; the moves whose connection
// failed (time-out, closed, transport error) go back into the queue under state_mutex, which is then
// saved; refused moves are dropped (the letter stays trashed locally). Frees the job.
void server_move_worker(ServerMoveJob* job);
