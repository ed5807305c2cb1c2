// One page of message summaries from INBOX or the Sent folder, and the helpers that find the Sent
// and other special folders from a LIST reply. Each call runs on its caller's worker thread with its
// own session and touches no shared state; results go through out-parameters, the return value is
// an error sentence, empty on success.
#pragma once

#include "mail/imap_summaries.h"

#include <cstdint>
#include <string>
#include <vector>

// kind: 0 latest INBOX, 1 unread INBOX, 2 INBOX newer than seen_uid, 3 the Sent folder.
// page_size is clamped to 1..200 (below 1 gives 100). before = 0 asks for the newest page, else only
// messages numbered below it. `lowest` is the page's lowest message number when it was read by
// number, 0 when read by UID searches; `total` the folder's message count as far as known.
// `uid_validity` (when given) receives the folder's UIDVALIDITY from the SELECT, 0 when not reported:
// a stored UID names the same letter only while that number stays the same.
std::string list_folder_page(const MailSettings& settings, int kind, uint64_t seen_uid, int page_size,
                             uint64_t before, std::vector<MessageSummary>& summaries, uint64_t& new_seen_uid,
                             bool& more, uint64_t& lowest, uint64_t& total, uint64_t* uid_validity = nullptr,
                             ImapOutcome* outcome = nullptr);

// The folder with the \Sent attribute, else the first with a known Sent name; empty when none.
// `error` (when given) receives the sentence of a LIST that failed, so that a mailbox that could not
// be asked is not taken for one without the folder.
std::string find_sent_folder(ImapSession& session, std::string* error = nullptr);
// The folder with `attribute` (lower case, e.g. "\drafts"), else the first whose lower-cased name
// is one of `names`; empty when none. `error` as for find_sent_folder.
std::string find_special_folder(ImapSession& session, const std::string& attribute,
                                const std::vector<std::string>& names, std::string* error = nullptr);
// The mailbox name of one LIST line, empty when unreadable.
std::string list_line_mailbox(const std::string& line);
bool is_sent_folder_name(const std::string& name);
// UID searches over growing windows below `top` until `want` UIDs are found or UID 1 is reached.
std::string search_uid_windows(ImapSession& session, uint64_t top, int want, std::vector<uint64_t>& uids, bool& more);
// The number of the last "* n EXISTS" line; 0 when none.
uint64_t exists_count(const std::string& reply);
