// Sender rules and the server moves they leave waiting. A rule files the letters of one sender into
// a user folder or the Trash; a Trash rule also queues a move to the server's Trash folder, which
// flush_server_moves hands to one short-lived worker. A rule acts once per letter: on the letter's
// arrival (apply_rules_to_arrivals) or when the rules change (apply_rules), so the user's own filing
// of such a letter afterwards stands. A rule releases a held e-mail letter only when its sender is
// authenticated (mail/sender_auth.h). The queue is saved with the state ("server_moves"), and a move
// leaves it only once the server answered it, so moves survive a close, a crash or a failed login.
// Every function here except server_move_worker runs with state_mutex held by its caller, or takes it
// itself where the line says so.
#pragma once

#include "core/letter.h"
#include "core/records.h"
#include "mail/mail_jobs.h"
#include "mail/gmail_sign_in.h"
#include "mail/mail_settings.h"

#include <string>
#include <vector>

// The worker's parameter: the settings of the mailbox the moves belong to, and the moves.
struct ServerMoveJob {
    MailSettings settings;
    std::vector<ServerMove> moves;
    GmailSignIn sign_in{};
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

// Copies of the queued moves of `user` (and of moves without a user); the queue keeps them. Caller
// holds state_mutex.
std::vector<ServerMove> server_moves_of(const std::string& user);

// The worker body: the Gmail sign-in refreshed and a login tried first (a failure keeps every move);
// then each move in order through imap_trash_or_restore. A move the server did, or refused, leaves
// the queue under state_mutex and the state is saved; a lost connection (time-out, closed, transport
// error) ends the run with that move and the rest still queued. Frees the job. At most one runs:
// flush_server_moves starts none while one is on its way.
void server_move_worker(ServerMoveJob* job);
