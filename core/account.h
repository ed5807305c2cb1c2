// One mail account and the copies between the active account's record and the process-wide globals
// that mirror it (core/app_state.h). Every operation here runs with state_mutex held, on the UI thread,
// or in load_state before any thread exists, or inside save_state on whichever thread saves.
#pragma once

#include "core/letter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ReadFaults;

// A plain value record; member-wise copy and move. Secrets are plain text in memory only.
struct Account {
    std::string imap_host;
    std::string smtp_host;
    int32_t imap_port = 993;
    int32_t smtp_port = 465;
    bool tls = true;
    std::string user;  // the mailbox's e-mail address; identifies the account, compared lower-cased
    std::string pass;
    std::string client_id;
    std::string client_secret;
    std::string refresh;
    bool gmail = false;
    int64_t token_expiry = 0;  // seconds since 1970
    uint64_t seen_uid = 0;
    uint64_t wall_uid = 0;
    bool wall_set = false;
    std::vector<Letter> letters;
    std::vector<std::string> purged;  // keys of letters hidden on this PC
    std::vector<std::string> allow;   // held-mail whitelist
    // Folder name -> its UIDVALIDITY when its letters were listed; a stored UID is acted on only while
    // the folder still reports this number (state-file key "uid_validity", written when not empty).
    std::map<std::string, uint64_t> uid_validity;
};

inline Account init_account() { return Account{}; }

// The account as a state-file object; the three secrets are written protected (DPAPI, Base64). A
// secret that cannot be protected keeps the protected text last stored for it. `letters_value`, when
// given, stands in for the letters array (the state writer streams the letters itself).
nlohmann::json account_to_json(const Account& account, const nlohmann::json* letters_value = nullptr);

// An account from a state-file object; the secrets are unprotected (empty when they do not open).
// With `faults` null a key of the wrong type throws the JSON library's type error; otherwise that key
// keeps its start value and is counted in `faults`. The rvalue form moves the letters out of `j`.
Account account_from_json(const nlohmann::json& j, ReadFaults* faults = nullptr);
Account account_from_json(nlohmann::json&& j, ReadFaults* faults = nullptr);

// A new record filled from the globals (letters from parked_letters while a search list is shown).
Account snapshot_account();
// snapshot_account without the letters: the record of the active account, whose letters stay in
// live_letters alone.
Account snapshot_account_settings();

// Writes the globals back into the active record, unless there is none or the globals hold another
// mailbox's user (a sign-in in progress).
void sync_active_account();
// sync_active_account without the letters: while an account is active its record keeps none (the
// globals hold the only copy, see switch_account), and the state writer takes them from the globals.
void sync_active_account_settings();

// Makes account i active by loading its record into the globals; the caller sets active_account.
// The record's letters move into live_letters, so the active record holds none; a caller switching
// away from an account runs sync_active_account first, which gives the record its letters back.
// Leaves the search list first; an index out of range changes nothing more. After a switch the
// handler set with set_account_switch_handler runs (the windows' part of a switch).
void switch_account(int i);
// The part of switch_account that releases the received letters of `letters` whose UID is at most
// wall_uid when wall_set (outgoing, sent, pinned and UID-less letters untouched). Caller holds
// state_mutex.
void release_letters_before_wall(std::vector<Letter>& letters);

// What an account switch does to the windows (closing those that show one account's data, resetting
// the paging), given by the window code at start-up; null does nothing. Set before any thread runs.
void set_account_switch_handler(void (*handler)());

// Files a fresh sign-in (already stored in the connection globals) under the matching account, or a
// new one, and makes it active; its letters move into live_letters, as with switch_account.
void sign_in_account();

// Sets the `pass` global for a sign-in, after the caller stored the new `user`.
void resolve_sign_in_password(const std::string& typed, const std::string& previous_user);

// Ends the display of search results: the real letter list returns to live_letters.
void leave_search_list();
