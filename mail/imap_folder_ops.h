// Changes to letters on the server: mark read, move to the Trash and back, remove for good. Each
// call opens its own session, selects the folder ("INBOX" when empty), runs its commands and closes
// the session; it returns an error sentence, empty on success. Run on worker threads; no shared
// state is touched. A letter is named by folder and UID; when `uid_validity` is not 0 it is the
// folder's UIDVALIDITY seen when the letter was listed, and a folder that now reports another one is
// left alone (kFolderRenumbered).
#pragma once

#include "mail/imap_session.h"

#include <cstdint>
#include <string>
#include <vector>

// One letter to remove for good, as the empty-Trash action hands it over.
struct PurgeTarget {
    std::string uid;         // decimal digits, may be empty
    std::string folder;      // empty for INBOX
    std::string message_id;  // the letter's Message-ID value, may be empty
    uint64_t uid_validity = 0;
};

inline const char* const kNoLetterId = "That letter has no id.";
inline const char* const kNotRemoved = "The mailbox would not remove that letter.";
inline const char* const kNoTrashCopy = "The mailbox has no Trash folder that took the letter, so it was left in place.";

inline const char* const kNoFileId = "That file has no id.";

// The commands other parts run on one letter through imap_run_in_folder.
enum class LetterAction {
    mark_seen,        // UID STORE uid +FLAGS (\Seen)
    clear_deleted,    // UID STORE uid -FLAGS (\Deleted)
    fetch_structure,  // UID FETCH uid (BODYSTRUCTURE)
    fetch_section,    // UID FETCH uid (BODY.PEEK[section])
};
struct LetterRequest {
    LetterAction action = LetterAction::mark_seen;
    std::string uid;      // decimal digits
    std::string section;  // fetch_section only: digits separated by single dots, such as "1.2"
};

// The command text of a request; "" with `error` set to kNoLetterId (a UID that is not all digits)
// or kNoFileId (a section that is not digits and dots) when it cannot be sent.
std::string letter_command(const LetterRequest& request, std::string& error);

// Checks the request (its sentence comes before any connection), then SELECT and the command; its
// reply and sentence are the result. Every operation here hands the connection's outcome to
// `outcome` when given (see SessionOutcome).
std::string imap_run_in_folder(const MailSettings& settings, const std::string& folder, const LetterRequest& request,
                               std::string& reply, uint64_t uid_validity = 0, ImapOutcome* outcome = nullptr);

// To the Trash: copied into the folder marked \Trash (else the first of Trash, INBOX.Trash,
// "Deleted Items", "Deleted Messages" that takes it), and only after a copy succeeded flagged
// \Deleted \Seen in its own folder (no EXPUNGE). Restore clears \Deleted. A UID that is not all
// digits gives kNoLetterId without connecting.
std::string imap_trash_or_restore(const MailSettings& settings, const std::string& folder, const std::string& uid,
                                  bool to_trash, uint64_t uid_validity = 0, ImapOutcome* outcome = nullptr);

// Removes each target from its folder by UID, then every copy in the Trash folders whose Message-ID
// header equals the target's exactly. Returns the first error met; the work goes on after it.
std::string imap_delete_by_message_id(const MailSettings& settings, const std::vector<PurgeTarget>& targets,
                                      ImapOutcome* outcome = nullptr);

// STORE \Deleted and UID EXPUNGE in chunks of 40 on the selected folder; the first failure is kept.
// Entries that are not all digits are left out.
void delete_uids(ImapSession& session, const std::vector<std::string>& uids, std::string& first_error);
