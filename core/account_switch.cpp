// Copies between the active account's record and the globals that mirror it.
#include "core/account.h"
#include "core/app_state.h"
#include "core/search_list.h"
#include "core/text_helpers.h"

namespace {

bool valid_index(int i) { return i >= 0 && static_cast<size_t>(i) < accounts.size(); }

void (*account_switch_handler)() = nullptr;

}  // namespace

void set_account_switch_handler(void (*handler)()) { account_switch_handler = handler; }

void leave_search_list() {
    if (!search_list_shown) return;
    search_list_shown = false;
    live_letters.swap(parked_letters);
    parked_letters.clear();
    search_uids.clear();
    search_folder.clear();
    search_page = 0;
}

namespace {

// Fills a record from the globals; the letters too unless `with_letters` is false.
void copy_globals_into(Account& a, bool with_letters = true) {
    a.imap_host = imap_host;
    a.smtp_host = smtp_host;
    a.imap_port = imap_port;
    a.smtp_port = smtp_port;
    a.tls = tls;
    a.user = user;
    a.pass = pass;
    a.client_id = client_id;
    a.client_secret = client_secret;
    a.refresh = refresh;
    a.gmail = use_gmail;
    a.token_expiry = token_expiry;
    a.seen_uid = seen_uid;
    a.wall_uid = wall_uid;
    a.wall_set = wall_set;
    if (with_letters) a.letters = search_list_shown ? parked_letters : live_letters;
    a.purged = purged_list;
    a.allow = allow_list;
    a.uid_validity = folder_validity;
}

}  // namespace

Account snapshot_account() {
    Account a = init_account();
    copy_globals_into(a);
    return a;
}

Account snapshot_account_settings() {
    Account a = init_account();
    copy_globals_into(a, false);
    return a;
}

namespace {

// The active record when the globals are its mailbox's; null when there is none, or the globals
// hold another mailbox (a sign-in in progress), which must not overwrite this record.
Account* synced_record() {
    if (!valid_index(active_account)) return nullptr;
    Account& a = accounts[active_account];
    if (!a.user.empty() && !same_user(a.user, user)) return nullptr;
    return &a;
}

}  // namespace

void sync_active_account() {
    if (Account* a = synced_record()) *a = snapshot_account();
}

void sync_active_account_settings() {
    if (Account* a = synced_record()) copy_globals_into(*a, false);
}

void release_letters_before_wall(std::vector<Letter>& letters) {
    if (!wall_set) return;
    for (Letter& l : letters) {
        if (l.outgoing || l.sent_copy || l.pinned || l.uid.empty()) continue;
        uint64_t u = letter_uid_number(l.uid);
        if (u != 0 && u <= wall_uid) l.held = false;
    }
}

void switch_account(int i) {
    leave_search_list();
    if (!valid_index(i)) return;
    Account& a = accounts[i];
    imap_host = a.imap_host;
    smtp_host = a.smtp_host;
    imap_port = a.imap_port;
    smtp_port = a.smtp_port;
    tls = a.tls;
    user = a.user;
    pass = a.pass;
    client_id = a.client_id;
    client_secret = a.client_secret;
    refresh = a.refresh;
    use_gmail = a.gmail;
    token_expiry = a.token_expiry;
    access_token.clear();
    seen_uid = a.seen_uid;
    wall_uid = a.wall_uid;
    wall_set = a.wall_set;
    // With the toll on, letters already received count as before the toll.
    if (mail_wall && min_sats > 0 && !wall_set && seen_uid != 0) {
        wall_uid = seen_uid;
        wall_set = true;
    }
    // The letters move: while the account is active the globals hold its only copy.
    live_letters = std::move(a.letters);
    a.letters = std::vector<Letter>();
    release_letters_before_wall(live_letters);
    purged_list = a.purged;
    allow_list = a.allow;
    folder_validity = a.uid_validity;
    sent_letters.clear();
    if (account_switch_handler) account_switch_handler();
}

void sign_in_account() {
    leave_search_list();
    if (user.empty()) return;
    // The record made active keeps no letters: live_letters holds its only copy.
    if (!valid_index(active_account)) {
        accounts.push_back(snapshot_account_settings());
        active_account = static_cast<int32_t>(accounts.size() - 1);
        return;
    }
    Account& a = accounts[active_account];
    if (a.user.empty() || same_user(a.user, user)) {
        a = snapshot_account_settings();
        return;
    }
    // A sign-in to another mailbox: the old record takes back its own letters and marks; its
    // connection fields stay as they were, since the globals already hold the new sign-in.
    a.letters = std::move(live_letters);
    live_letters = std::vector<Letter>();
    a.seen_uid = seen_uid;
    a.wall_uid = wall_uid;
    a.wall_set = wall_set;
    a.purged = purged_list;
    a.uid_validity = folder_validity;
    for (size_t k = accounts.size(); k-- > 0;) {
        Account& b = accounts[k];
        if (!same_user(b.user, user)) continue;
        live_letters = std::move(b.letters);
        seen_uid = b.seen_uid;
        wall_uid = b.wall_uid;
        wall_set = b.wall_set;
        purged_list = b.purged;
        allow_list = b.allow;
        folder_validity = b.uid_validity;
        active_account = static_cast<int32_t>(k);
        b = snapshot_account_settings();
        return;
    }
    Account fresh = snapshot_account_settings();
    fresh.seen_uid = 0;
    fresh.wall_uid = 0;
    fresh.wall_set = false;
    fresh.purged.clear();
    fresh.allow.clear();
    fresh.uid_validity.clear();
    accounts.push_back(std::move(fresh));
    active_account = static_cast<int32_t>(accounts.size() - 1);
    purged_list.clear();
    allow_list.clear();
    folder_validity.clear();
    seen_uid = 0;
    wall_uid = 0;
    wall_set = false;
}

void resolve_sign_in_password(const std::string& typed, const std::string& previous_user) {
    if (!typed.empty()) {
        pass = typed;
        return;
    }
    if (same_user(user, previous_user)) return;
    for (const Account& a : accounts) {
        if (same_user(a.user, user)) {
            pass = a.pass;
            return;
        }
    }
    pass.clear();
}
