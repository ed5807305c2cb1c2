// The six small records of the state file besides letters and accounts: drafts, contacts, user folders
// (shelves), calendar notes, sender rules and the reply log. Plain value records with member-wise copy
// and move; strings are UTF-8. Their lists live in core/app_state.h under state_mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A letter saved from the write window (root key "drafts").
struct Draft {
    std::string id;  // 16 lower-case hex characters, or "draft-N" for one loaded without an id
    std::string to;
    std::string subject;
    std::string body;
    std::string sats;    // sats as typed for a paid letter
    std::string origin;  // origin of the ordinal travelling with the letter; empty when none
    std::string cc;
    std::string saved;  // time of the last save, an e-mail Date header value in UTC
    std::string cal_date;
    std::string cal_sub;
    std::vector<std::string> files;  // paths of the files to attach
    bool ticked = false;             // row ticked in the drafts box; not saved
};

// An address-book entry (root key "contacts").
struct Contact {
    std::string name;
    std::string email;
    std::string paymail;
};

// A user folder (root key "shelves"): `id` is what a letter's `shelf` holds, `name` is shown.
struct Shelf {
    std::string id;
    std::string name;
};

// The note of one calendar date (root key "calendar"); `date` is YYYY-MM-DD.
struct CalendarNote {
    std::string date;
    std::string note;
};

// Files the e-mail (or, with `skrit`, the Skrit letters) of one sender into a folder or the Trash
// (root key "rules"). An empty `shelf` with `trash` set means the Trash.
struct SenderRule {
    std::string from;
    std::string shelf;
    bool skrit = false;
    bool trash = false;
};

// One letter waiting to be moved to the Trash folder on the server (root key "server_moves"): its
// UID, the folder it lies in ("INBOX" when it has none), that folder's UIDVALIDITY when the letter
// was listed (0 unknown) and the mailbox user whose letter it is.
struct ServerMove {
    std::string uid;
    std::string folder;
    uint64_t uid_validity = 0;
    std::string user;
};

// A payment made for a letter that has not wholly left yet (root key "unsent_payments"). For an
// e-mail it is used again when a letter of the same mailbox to the same recipient asks for the same
// toll or ordinal, so it is never paid twice. For a Skrit letter (`letter` set) it says that this
// recipient already got the letter, so a send of it again skips them.
struct UnsentPayment {
    std::string user;       // the mailbox that paid; for a Skrit letter the sending paymail
    std::string to;         // the recipient the payment went to (paymail or address)
    int64_t sats = 0;       // the toll paid; 0 with no toll
    std::string sats_tx;    // its txid (a Skrit letter's own transaction)
    std::string ordinal;    // the ordinal handed over; empty with none
    std::string ordinal_tx;
    std::string letter;     // a Skrit letter's digest (sender, subject, text, ordinal); empty for e-mail
};

// A payment that released a letter since deleted for good (root key "gone_credits"): the txid and
// the letter it credited (Message-ID, else folder and uid), so that txid releases no other letter.
struct GoneCredit {
    std::string txid;
    std::string message_id;
    std::string folder;
    std::string uid;
};

// One automatic held reply sent (root key "reply_log"): to whom and when, seconds since 1970.
struct ReplyLogEntry {
    std::string who;
    int64_t ts = 0;
};

inline Draft init_draft() { return Draft{}; }
inline Contact init_contact() { return Contact{}; }
inline Shelf init_shelf() { return Shelf{}; }
