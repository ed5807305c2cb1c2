/*
 * Files letters by the user's sender rules and carries the resulting trashings over to the mail
 * server. A rule changes the local letter at once and queues a ServerMove; flush_server_moves
 * later hands the queued moves of the active mailbox to one detached worker, which removes each
 * from the queue once it is settled. Letters, rules, shelves and the queue are shared under
 * state_mutex, which is recursive because the functions here take it again while holding it. The
 * worker does its network calls without the lock.
 */
#include "mail/sender_rules.h"

#include "wallet/wallet_files.h"
#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "mail/gmail_sign_in.h"
#include "mail/imap_folder_ops.h"
#include "mail/sender_auth.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace {

bool shelf_exists(const std::string& id) {
    return std::any_of(shelves.begin(), shelves.end(),
                       [&](const Shelf& s) { return s.id == id && !s.name.empty(); });
}

// These outcomes mean that the server gave no verdict on the move, so it is worth trying again;
// other outcomes settle it.
bool connection_failed(ImapOutcome outcome) {
    return outcome == ImapOutcome::timed_out || outcome == ImapOutcome::closed ||
           outcome == ImapOutcome::transport_error;
}

// A move worker is on its way; the next flush waits for it, so no move is sent twice. Guarded by
// state_mutex.
bool server_moves_running = false;

bool same_move(const ServerMove& a, const ServerMove& b) {
    return a.uid == b.uid && a.folder == b.folder && a.uid_validity == b.uid_validity && a.user == b.user;
}

// The move leaves the saved queue once the server answered it.
void forget_server_move(const ServerMove& move) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    auto it = std::find_if(server_move_queue.begin(), server_move_queue.end(),
                           [&](const ServerMove& m) { return same_move(m, move); });
    if (it == server_move_queue.end()) return;
    server_move_queue.erase(it);
    save_state();
}

}  // namespace

void destroy_server_move_job(ServerMoveJob* job) {
    if (!job) return;
    wipe_string(job->settings.pass);
    wipe_string(job->settings.access_token);
    delete job;
}

void queue_server_move(const Letter& letter) {
    if (letter.folder == "skrit" || letter.uid.empty() || letter.outgoing) return;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::string folder = letter.folder.empty() ? "INBOX" : letter.folder;
    // The UIDVALIDITY is recorded along with the UID, because an IMAP UID names a given letter
    // only under that number.
    server_move_queue.push_back({letter.uid, folder, stored_folder_validity(folder), user});
}

// The first rule that matches the sender decides: each path below it returns, so later rules for
// the same sender are not tried. Returns true only when the letter changed. Caller holds
// state_mutex, as rules and shelves are read here without locking.
bool apply_rules_to_letter(Letter& letter) {
    if (letter.outgoing || letter.sent_copy) return false;
    if (letter.folder == "draft") return false;
    const bool skrit = letter.folder == "skrit";
    const std::string sender = bare_address(letter.from);
    if (sender.empty()) return false;
    // A Skrit letter is signed by its sender; an e-mail sender must be vouched for by the mailbox.
    const bool may_release = skrit || sender_authenticated(letter);
    for (const SenderRule& rule : sender_rules) {
        std::string from = bare_address(rule.from);
        if (rule.skrit != skrit || from.empty() || from != sender) continue;
        if (rule.trash) {
            // Leaving here before the queue call means that running the rules again does not queue
            // a second server move for the same letter.
            if (letter.trashed) return false;
            letter.trashed = true;
            letter.archived = false;
            letter.shelf.clear();
            if (may_release) letter.held = false;
            queue_server_move(letter);
            return true;
        }
        // A rule whose shelf is gone or has no name leaves the letter where it is.
        if (!shelf_exists(rule.shelf)) return false;
        if (letter.shelf == rule.shelf && !letter.trashed && !letter.archived) return false;
        letter.shelf = rule.shelf;
        letter.trashed = false;
        letter.archived = false;
        if (may_release) letter.held = false;
        return true;
    }
    return false;
}

// Neither saves the state nor starts the server moves; the returned count tells the caller whether
// any letter changed.
int apply_rules() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    int changed = 0;
    for (auto* list : {&live_letters, &parked_letters, &skrit_letters})
        for (Letter& l : *list) changed += apply_rules_to_letter(l) ? 1 : 0;
    return changed;
}

// The prefixes keep the two kinds of key apart. A letter without a message id, with UID 42 and no
// folder, gets "u:INBOX/42".
std::string letter_arrival_key(const Letter& letter) {
    if (!letter.message_id.empty()) return "m:" + letter.message_id;
    return "u:" + (letter.folder.empty() ? std::string("INBOX") : letter.folder) + "/" + letter.uid;
}

std::vector<std::string> letter_arrival_keys(const std::vector<Letter>& letters) {
    std::vector<std::string> keys;
    keys.reserve(letters.size());
    for (const Letter& l : letters) keys.push_back(letter_arrival_key(l));
    return keys;
}

// `known` holds keys made by letter_arrival_keys from an earlier state of the list. Letters found
// there are passed over, so one the user has since moved by hand is not filed again.
int apply_rules_to_arrivals(const std::vector<std::string>& known) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::unordered_set<std::string> seen(known.begin(), known.end());
    int changed = 0;
    for (Letter& l : live_letters)
        if (!seen.count(letter_arrival_key(l))) changed += apply_rules_to_letter(l) ? 1 : 0;
    return changed;
}

// Moves with no user recorded go along with whichever mailbox is asked for. Caller holds
// state_mutex.
std::vector<ServerMove> server_moves_of(const std::string& mailbox_user) {
    std::vector<ServerMove> moves;
    const std::string who = lower_copy(mailbox_user);
    for (const ServerMove& m : server_move_queue)
        if (lower_copy(m.user) == who || m.user.empty()) moves.push_back(m);
    return moves;
}

void server_move_worker(ServerMoveJob* job) {
    std::string error = refresh_sign_in(job->sign_in, job->settings);
    if (error.empty()) {
        // a mailbox that will not sign in keeps every move for a later run
        ImapSession probe;
        error = imap_open(job->settings, probe);
        close_imap_session(probe);
    }
    if (error.empty()) {
        for (const ServerMove& m : job->moves) {
            ImapOutcome outcome = ImapOutcome::ok;
            imap_trash_or_restore(job->settings, m.folder, m.uid, true, m.uid_validity, &outcome);
            // If the second of three moves times out, the first has already left the queue and the
            // other two wait for the next flush.
            if (connection_failed(outcome)) break;  // this one and the rest stay queued
            // done, or refused by the server for good (the letter stays trashed locally)
            forget_server_move(m);
        }
    }
    {
        // Reached on every path, a failed sign-in included; a flag left set would block all later
        // flushes.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        server_moves_running = false;
    }
    destroy_server_move_job(job);
}

void flush_server_moves() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    if (server_move_queue.empty() || server_moves_running) return;
    auto* job = new ServerMoveJob;
    job->settings = make_mail_settings();
    job->sign_in = take_gmail_sign_in();
    if (job->settings.user.empty()) {
        destroy_server_move_job(job);
        return;  // kept for the mailbox they belong to
    }
    // the moves stay in the saved queue until the server did them
    job->moves = server_moves_of(job->settings.user);
    if (job->moves.empty()) {
        destroy_server_move_job(job);
        return;
    }
    try {
        std::thread(server_move_worker, job).detach();
        // Setting the flag after the start is in order because state_mutex is still held: the
        // worker needs it to clear the flag and so cannot get there first. If the thread does not
        // start, the flag stays false and the moves stay queued.
        server_moves_running = true;
    } catch (const std::system_error&) {
        destroy_server_move_job(job);
    }
}
