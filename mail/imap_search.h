// Server-side search: one UID SEARCH built from the search window's criteria in the folder they
// name, and the summaries of the matches read on a second session. Runs on the search worker; each
// call opens and closes its own session and returns an error sentence, empty on success.
#pragma once

#include "mail/imap_summaries.h"

#include <cstdint>
#include <string>
#include <vector>

struct SearchCriteria {
    std::string from, to, subject;
    std::string words;    // text the letter must hold
    std::string without;  // text the letter must not hold
    bool larger = false;  // the size condition means larger than (else smaller than)
    int64_t size_bytes = 0;
    int32_t days = 0;     // days back from the chosen date; 0 for any time
    int32_t year = 0, month = 0, day = 0;
    int32_t folder = 1;   // 0 All Mail, 1 Inbox, 2 Sent, 3 Drafts, 4 Spam, 5 Trash, 6 Unread
    bool attachment = false;
    bool no_chats = false;
};

// Accounts whose IMAP host contains this domain, or that sign in with an OAuth token, get the Gmail
// search extension.
inline std::string gmail_domain = "gmail.com";

bool is_gmail_account(const MailSettings& settings);

// `folder` receives the mailbox searched ("INBOX" at first; empty when a required special folder is
// missing or the folder list could not be read); `uids` ascending without duplicates. With
// `attachment` on a server without the Gmail extension, the hits are the letters whose
// BODYSTRUCTURE lists an attachment (read 100 at a time).
std::string imap_search_uids(const MailSettings& settings, const SearchCriteria& criteria, std::string& folder,
                             std::vector<uint64_t>& uids, ImapOutcome* outcome = nullptr);

// Summaries of `uids` in `folder` ("INBOX" when empty); nothing is sent for an empty list.
std::string fetch_folder_summaries(const MailSettings& settings, const std::string& folder,
                                   const std::vector<uint64_t>& uids, std::vector<MessageSummary>& summaries,
                                   ImapOutcome* outcome = nullptr);

// Trailing blanks, tabs, CR, LF and leading blanks, tabs removed; at most 200 bytes kept.
std::string trim_search_term(const std::string& text);

// Appends " KEY term" with the term (NUL, CR, LF left out) as an IMAP string; nothing for an empty term.
void append_search_term(std::string& criteria, const std::string& key, const std::string& term);

// The criteria text of one search (starting with a blank), without the command word.
std::string build_search_criteria(const SearchCriteria& criteria, bool gmail);
// True when one of the trimmed terms holds a byte at or above 0x80 (the search then names CHARSET UTF-8).
bool search_needs_utf8(const SearchCriteria& criteria);
