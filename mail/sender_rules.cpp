#include "mail/sender_rules.h"

#include "wallet/wallet_files.h"
#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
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

bool connection_failed(ImapOutcome outcome) {
    return outcome == ImapOutcome::timed_out || outcome == ImapOutcome::closed ||
           outcome == ImapOutcome::transport_error;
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
    server_move_queue.push_back({letter.uid, folder, stored_folder_validity(folder), user});
}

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
            if (letter.trashed) return false;
            letter.trashed = true;
            letter.archived = false;
            letter.shelf.clear();
            if (may_release) letter.held = false;
            queue_server_move(letter);
            return true;
        }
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

int apply_rules() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    int changed = 0;
    for (auto* list : {&live_letters, &parked_letters, &skrit_letters})
        for (Letter& l : *list) changed += apply_rules_to_letter(l) ? 1 : 0;
    return changed;
}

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

int apply_rules_to_arrivals(const std::vector<std::string>& known) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::unordered_set<std::string> seen(known.begin(), known.end());
    int changed = 0;
    for (Letter& l : live_letters)
        if (!seen.count(letter_arrival_key(l))) changed += apply_rules_to_letter(l) ? 1 : 0;
    return changed;
}

std::vector<ServerMove> take_server_moves(const std::string& mailbox_user) {
    std::vector<ServerMove> taken, left;
    const std::string who = lower_copy(mailbox_user);
    for (ServerMove& m : server_move_queue) (lower_copy(m.user) == who || m.user.empty() ? taken : left).push_back(std::move(m));
    server_move_queue = std::move(left);
    return taken;
}

void server_move_worker(ServerMoveJob* job) {
    std::vector<ServerMove> again;
    for (const ServerMove& m : job->moves) {
        ImapOutcome outcome = ImapOutcome::ok;
        imap_trash_or_restore(job->settings, m.folder, m.uid, true, m.uid_validity, &outcome);
        if (connection_failed(outcome)) again.push_back(m);
    }
    if (!again.empty()) {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        server_move_queue.insert(server_move_queue.begin(), again.begin(), again.end());
        save_state();
    }
    destroy_server_move_job(job);
}

void flush_server_moves() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    if (server_move_queue.empty()) return;
    auto* job = new ServerMoveJob;
    job->settings = make_mail_settings();
    if (job->settings.user.empty()) {
        destroy_server_move_job(job);
        return;  // kept for the mailbox they belong to
    }
    job->moves = take_server_moves(job->settings.user);
    if (job->moves.empty()) {
        destroy_server_move_job(job);
        return;
    }
    save_state();
    try {
        std::thread(server_move_worker, job).detach();
    } catch (const std::system_error&) {
        server_move_queue.insert(server_move_queue.begin(), job->moves.begin(), job->moves.end());
        destroy_server_move_job(job);
    }
}
