// The mail program's whole working state as process-wide globals: one per root setting of the state
// file, named by its key, and one vector per list. The state file (core/state_writer.h,
// core/state_reader.h) is their image on disk. Every global here is guarded by state_mutex: workers
// copy what they need under it, and the UI thread holds it while it changes what a worker may read.
// Start values are those a missing key reads as; load_state replaces them once at start-up.
#pragma once

#include "core/account.h"
#include "core/letter.h"
#include "core/records.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Guards every global of this file and every save of the state file. Recursive: the UI thread
// re-enters it. Lock order: state_mutex, then wallet_mutex, then the registry locks.
extern std::recursive_mutex state_mutex;

// The held-reply text a new installation starts with.
extern const char* const kDefaultReplyText;

// Connection settings of the active account.
extern std::string imap_host;
extern std::string smtp_host;
extern int32_t imap_port;  // 993
extern int32_t smtp_port;  // 465
extern bool tls;           // true
extern std::string user;
extern std::string pass;  // plain in memory; protected when saved
extern std::string client_id;
extern std::string client_secret;
extern std::string refresh;
extern bool use_gmail;
extern int64_t token_expiry;  // expiry of access_token, seconds since 1970; saved per account only
extern std::string access_token;  // never saved
extern uint64_t seen_uid;
extern uint64_t wall_uid;
extern bool wall_set;

// Tolls.
extern int64_t min_sats;  // 0 to 100,000,000
extern bool auto_reply;   // state-file key "auto": send the held reply automatically
extern bool mail_wall;
extern bool skrit_wall;
extern std::string reply;
extern uint32_t next_invoice;  // 1
extern bool toll_primed;
extern bool skrit_toll_primed;
extern std::string pay_as;
extern bool pay_picked;

// View and window settings.
extern int32_t pull;    // list filter 0 to 6
extern int32_t sort;    // sort order 0 to 3
extern int32_t page_n;  // 50, 100 or 200; 100
extern int32_t theme;   // 0 to 6
extern bool fund_bsv;
extern int32_t list_w;
extern int32_t win_x, win_y, win_w, win_h;
extern bool win_max;
extern bool win_saved;
extern int32_t pick_w, pick_h;
extern int32_t write_w, write_h;
extern bool skrit_mode;
extern std::string background;  // path of the copied background picture
extern bool background_fit;
extern float background_x, background_y;
extern bool shelves_open;  // true
extern int32_t shelf_seq;
extern int32_t active_account;  // index into accounts, -1 when none

// Lists.
extern std::vector<Letter> live_letters;    // e-mail of the active account (root key "letters")
extern std::vector<Letter> parked_letters;  // the real live_letters while search results stand in
extern std::vector<Letter> sent_letters;    // sent letters of the active account; not saved
extern std::vector<Letter> skrit_letters;   // root key "skrit"
extern std::vector<Account> accounts;
extern std::vector<Contact> contacts;
extern std::vector<Draft> drafts;
extern std::vector<Shelf> shelves;
extern std::vector<CalendarNote> calendar_notes;
extern std::vector<SenderRule> sender_rules;
extern std::vector<ReplyLogEntry> reply_log;
extern std::vector<ServerMove> server_move_queue;  // root key "server_moves": moves to the Trash still to do
extern std::vector<UnsentPayment> unsent_payments;  // root key "unsent_payments"
extern std::vector<GoneCredit> gone_credits;        // root key "gone_credits", oldest first
extern std::vector<std::string> sent;  // Message-IDs of e-mails sent by the program
extern std::vector<std::string> toll_seen;
extern std::vector<std::string> skrit_toll_seen;
extern std::vector<std::string> skrit_skip;
extern std::vector<std::string> skrit_hide;
extern std::vector<std::string> purged_list;  // the active account's "purged"
extern std::vector<std::string> allow_list;   // the active account's "allow"
extern std::map<std::string, uint64_t> folder_validity;  // the active account's "uid_validity"

// Fixed texts of the identity panel and strip (wide, for the controls): the three line labels, and
// the three identity rows, empty until the identity strip fills them.
extern const wchar_t* const identity_labels[3];
extern std::wstring identity_rows[3];
// Relative folder where the paymail registry reader looks when the data-root file cannot be opened.
extern const char* const kPaymailFallbackFolder;
