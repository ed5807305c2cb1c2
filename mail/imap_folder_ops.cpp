/*
 * Runs the IMAP commands that flag or fetch one letter, put one into Trash or take back its
 * deletion mark, and remove a batch for good. Each operation that takes MailSettings opens a
 * session of its own and selects a folder before it uses UIDs there, since a UID has meaning only
 * inside its folder. Request text is checked before a connection is made. Results are strings:
 * empty for success, else the sentence to report. Permanent removal makes two passes, by UID in
 * the letters' own folders and by Message-ID in the Trash folders, both ending in delete_uids.
 */
#include "mail/imap_folder_ops.h"

#include "core/text_helpers.h"
#include "mail/header_decode.h"
#include "mail/imap_folders.h"

#include <algorithm>

namespace {

// The UIDs of `hits` whose Message-ID header is exactly `id`: HEADER search matches substrings, so a
// short id chosen by a sender would otherwise reach other letters.
std::vector<std::string> exact_message_id_hits(ImapSession& session, const std::vector<uint64_t>& hits,
                                               const std::string& id) {
    std::vector<std::string> out;
    // Groups of 40 bound the length of each command: 90 hits go out as 40, 40 and 10. A group
    // whose fetch fails adds nothing, so its letters are not taken as matches.
    for (size_t i = 0; i < hits.size(); i += 40) {
        std::string set = imap_number_set(hits, i, i + 40);
        std::string reply;
        if (!imap_command(session, "UID FETCH " + set + " (UID BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])", reply).empty())
            continue;
        std::vector<MessageSummary> found;
        parse_fetch_reply_for(reply, std::vector<uint64_t>(hits.begin() + static_cast<std::ptrdiff_t>(i),
                                                           hits.begin() + static_cast<std::ptrdiff_t>(std::min(hits.size(), i + 40))),
                              true, found);
        for (const auto& s : found)
            if (s.message_id == id) out.push_back(s.uid);
    }
    return out;
}

// Accepts part numbers such as "1" or "1.2" and refuses "", ".1", "1..2" and "TEXT". The text is
// placed inside BODY.PEEK[...], so a bracket, blank or line break must not get through.
bool is_section_text(const std::string& s) {
    if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string::npos) return false;
    return s.find_first_not_of("0123456789.") == std::string::npos;
}

// The error a session left behind when it ended, for operations whose single steps fail quietly.
std::string session_failure(const ImapSession& session) {
    return imap_outcome_ends_session(session.last_outcome) ? session.failure : std::string();
}

}  // namespace

std::string letter_command(const LetterRequest& request, std::string& error) {
    error.clear();
    // The UID is pasted into the command as it is, so anything but digits could change the
    // command's meaning.
    if (!all_digits(request.uid)) {
        error = request.action == LetterAction::fetch_section ? kNoFileId : kNoLetterId;
        return {};
    }
    switch (request.action) {
        case LetterAction::mark_seen: return "UID STORE " + request.uid + " +FLAGS (\\Seen)";
        case LetterAction::clear_deleted: return "UID STORE " + request.uid + " -FLAGS (\\Deleted)";
        case LetterAction::fetch_structure: return "UID FETCH " + request.uid + " (BODYSTRUCTURE)";
        case LetterAction::fetch_section:
            if (is_section_text(request.section)) return "UID FETCH " + request.uid + " (BODY.PEEK[" + request.section + "])";
            break;
    }
    // Reached when the section text was refused above; the other actions have returned by now.
    error = kNoFileId;
    return {};
}

std::string imap_run_in_folder(const MailSettings& settings, const std::string& folder, const LetterRequest& request,
                               std::string& reply, uint64_t uid_validity, ImapOutcome* outcome) {
    if (outcome) *outcome = ImapOutcome::ok;
    reply.clear();
    std::string refused;
    // Built before the session is opened, so that a bad request costs no sign-in; `outcome` then
    // keeps the ok set above.
    std::string command = letter_command(request, refused);
    if (!refused.empty()) return refused;
    ImapSession session;
    // Declared after the session and so destroyed before it, on every return below.
    SessionOutcome report(session, outcome);
    std::string error = imap_open(settings, session);
    if (!error.empty()) return error;
    // UIDs hold only for one UIDVALIDITY of a folder, so the caller's value goes along with the
    // selection, and the command is not sent if that fails.
    error = select_folder(session, folder, uid_validity, reply);
    if (!error.empty()) return error;
    return imap_command(session, command, reply);
}

std::string imap_trash_or_restore(const MailSettings& settings, const std::string& folder, const std::string& uid,
                                  bool to_trash, uint64_t uid_validity, ImapOutcome* outcome) {
    if (outcome) *outcome = ImapOutcome::ok;
    if (!all_digits(uid)) return kNoLetterId;
    std::string name = folder.empty() ? "INBOX" : folder;
    std::string reply;
    // Restoring only clears \Deleted in the given folder: a copy already made in Trash stays
    // there, and \Seen is not touched.
    if (!to_trash) return imap_run_in_folder(settings, name, {LetterAction::clear_deleted, uid, {}}, reply, uid_validity,
                                             outcome);

    ImapSession session;
    SessionOutcome report(session, outcome);
    std::string error = imap_open(settings, session);
    if (!error.empty()) return error;
    error = select_folder(session, name, uid_validity, reply);
    if (!error.empty()) return error;
    std::vector<std::string> candidates;
    std::string marked = find_special_folder(session, "\\trash", {}, &error);
    if (!session_failure(session).empty()) return session_failure(session);
    if (!marked.empty()) candidates.push_back(marked);
    // The folder the server marks as Trash is tried first, then common names, without trying a
    // name twice.
    for (const char* n : {"Trash", "INBOX.Trash", "Deleted Items", "Deleted Messages"})
        if (std::find(candidates.begin(), candidates.end(), n) == candidates.end()) candidates.push_back(n);
    bool copied = false;
    for (const auto& c : candidates) {
        // A failed copy, for example to a folder that does not exist, just moves on to the next
        // name. The first success ends the loop, so one copy is made.
        if (imap_command(session, "UID COPY " + uid + " " + quote_mailbox(c), reply).empty()) {
            copied = true;
            break;
        }
    }
    // without a copy, flagging would leave the letter to be expunged with nothing kept
    if (!copied) return session_failure(session).empty() ? kNoTrashCopy : session_failure(session);
    // The letter is flagged but not expunged here, which is what lets clear_deleted undo the step.
    return imap_command(session, "UID STORE " + uid + " +FLAGS (\\Deleted \\Seen)", reply);
}

// Works in whatever folder is selected, so the caller must first select the one these UIDs belong
// to. Entries that are not numbers are dropped. A failure does not stop later groups, and only the
// first error is kept.
void delete_uids(ImapSession& session, const std::vector<std::string>& all, std::string& first_error) {
    std::vector<std::string> uids;
    for (const auto& u : all)
        if (all_digits(u)) uids.push_back(u);
    for (size_t i = 0; i < uids.size(); i += 40) {
        std::string set;
        for (size_t k = i; k < std::min(uids.size(), i + 40); ++k) {
            if (k > i) set += ',';
            set += uids[k];
        }
        std::string reply;
        std::string error = imap_command(session, "UID STORE " + set + " +FLAGS.SILENT (\\Deleted)", reply);
        if (!error.empty() && first_error.empty()) first_error = error;
        // UID EXPUNGE is limited to the named letters. A plain EXPUNGE would also remove all
        // others flagged \Deleted in the folder, such as those imap_trash_or_restore has marked.
        error = imap_command(session, "UID EXPUNGE " + set, reply);
        if (!error.empty() && first_error.empty()) first_error = kNotRemoved;
    }
}

std::string imap_delete_by_message_id(const MailSettings& settings, const std::vector<PurgeTarget>& targets,
                                      ImapOutcome* outcome) {
    if (outcome) *outcome = ImapOutcome::ok;
    if (targets.empty()) return {};
    ImapSession session;
    SessionOutcome report(session, outcome);
    std::string error = imap_open(settings, session);
    if (!error.empty()) return error;
    std::string first_error;

    struct Group {
        std::string folder;
        uint64_t uid_validity = 0;
        std::vector<std::string> uids;
    };
    // Targets are gathered by folder so that each folder is selected once; an empty folder name
    // counts as INBOX.
    std::vector<Group> groups;
    for (const auto& t : targets) {
        // A target without a usable UID is left out of this pass only; the Trash pass can still
        // find it by its Message-ID.
        if (!all_digits(t.uid)) continue;
        std::string f = t.folder.empty() ? "INBOX" : t.folder;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.folder == f; });
        if (g == groups.end()) g = groups.insert(groups.end(), Group{f, t.uid_validity, {}});
        g->uids.push_back(t.uid);
    }
    std::string reply;
    for (const auto& g : groups) {
        // A folder that cannot be selected is noted and passed over, and the remaining groups are
        // still handled.
        error = select_folder(session, g.folder, g.uid_validity, reply);
        if (error.empty())
            delete_uids(session, g.uids, first_error);
        else if (first_error.empty())
            first_error = error;
    }

    // A copy in Trash has a UID of its own, unrelated to the target's, so this pass has to search
    // by Message-ID.
    std::vector<std::string> folders;
    std::string marked = find_special_folder(session, "\\trash", {});
    if (!marked.empty()) folders.push_back(marked);
    for (const char* n : {"Trash", "INBOX.Trash", "Deleted Items", "Deleted Messages", "[Gmail]/Trash", "[Gmail]/Bin"})
        if (std::find(folders.begin(), folders.end(), n) == folders.end()) folders.push_back(n);
    for (const auto& f : folders) {
        // Most of these names will not exist on a given server, so a failed SELECT is no error
        // here.
        if (!imap_command(session, "SELECT " + quote_mailbox(f), reply).empty()) continue;
        // Collected anew for each folder, because UIDs found in one mean nothing in the next.
        std::vector<std::string> uids;
        for (const auto& t : targets) {
            if (t.message_id.empty() || t.message_id.find_first_of("\r\n") != std::string::npos) continue;
            std::string id;
            // IMAP strings cannot carry NUL bytes, so they are taken out before the search.
            for (char c : t.message_id)
                if (c != '\0') id += c;
            if (!imap_command(session, "UID SEARCH HEADER Message-ID " + imap_string(id), reply).empty()) continue;
            std::vector<std::string> exact = exact_message_id_hits(session, parse_search_reply(reply), clean_header_value(id));
            // Two targets may share a Message-ID and find the same letter; its UID is listed once.
            for (auto& u : exact)
                if (std::find(uids.begin(), uids.end(), u) == uids.end()) uids.push_back(std::move(u));
        }
        if (!uids.empty()) delete_uids(session, uids, first_error);
    }
    // the Trash pass fails quietly, but not when the connection itself was lost
    if (first_error.empty()) first_error = session_failure(session);
    return first_error;
}
