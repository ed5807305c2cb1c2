#include "core/state_reader.h"

#include "core/app_state.h"
#include "core/charset.h"
#include "core/json_read.h"
#include "core/records_json.h"
#include "core/secrets.h"
#include "core/state_damage.h"
#include "core/state_file.h"
#include "core/state_parse.h"
#include "core/state_save_queue.h"
#include "core/state_scan.h"
#include "core/stored_letters.h"
#include "core/state_writer.h"
#include "core/stored_secrets.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"

#include <filesystem>
#include <map>
#include <unordered_set>

using nlohmann::json;

namespace {

const char kOldReplyText[] = "This inbox asks for a payment before a new letter is read.";

// Parses the file strictly as it is read; a file that does not parse is read whole and, when its only
// fault may be invalid UTF-8 inside strings, parsed again with each bad sequence as U+FFFD
// (`repaired` set). A discarded value when it does not parse.
json parse_state(const std::string& path, StateLetters& letters, ReadFaults& faults, bool& repaired, FileRead& got) {
    repaired = false;
    json doc = parse_state_file(path, letters, &faults, got);
    if (!doc.is_discarded() || got != FileRead::ok) return doc;
    std::string text;
    got = read_whole_file(path, text);
    if (got != FileRead::ok || is_valid_utf8(text)) return json(json::value_t::discarded);
    repaired = true;
    faults = ReadFaults();
    return parse_state_document(to_utf8(from_utf8(text)), letters, &faults);
}

// Whether a draft of the file has no id yet (the reader gives it one).
bool draft_without_id(const json& doc) {
    auto list = doc.find("drafts");
    if (list == doc.end() || !list->is_array()) return false;
    for (const json& d : *list) {
        if (!d.is_object()) continue;
        auto id = d.find("id");
        if (id == d.end() || (id->is_string() && id->get_ref<const std::string&>().empty())) return true;
    }
    return false;
}

size_t held_count(const std::vector<Letter>& letters) {
    size_t n = 0;
    for (const Letter& l : letters) n += l.held ? 1 : 0;
    return n;
}

std::vector<std::string> string_elements(const json& doc, const char* key) {
    std::vector<std::string> out;
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array()) return out;
    for (const json& e : *it)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

const json& member(const json& doc, const char* key) {
    static const json none;
    auto it = doc.find(key);
    return it == doc.end() ? none : *it;
}

// Set when a stored secret did not open: the next write stores it empty, so the file changes.
bool secret_lost = false;

std::string read_root_secret(const json& doc, const char* key, ReadFaults* faults) {
    std::string stored = read_string(doc, key, faults);
    std::string plain = unprotect_secret(stored);
    if (!stored.empty() && plain.empty()) secret_lost = true;
    remember_protected_secret(key, stored, plain);
    return plain;
}

// Reads every root key; true when a migration changed what the file says (the old held-reply text).
bool read_state(json& doc, StateLetters& lists, ReadFaults* f) {
    bool migrated = false;
    // Root connection settings.
    imap_host = read_string(doc, "imap_host", f);
    imap_port = read_key<int32_t>(doc, "imap_port", 993, f);
    smtp_host = read_string(doc, "smtp_host", f);
    smtp_port = read_key<int32_t>(doc, "smtp_port", 465, f);
    tls = read_key<bool>(doc, "tls", true, f);
    user = read_string(doc, "user", f);
    pass = read_root_secret(doc, "pass", f);
    client_id = read_string(doc, "client_id", f);
    client_secret = read_root_secret(doc, "client_secret", f);
    refresh = read_root_secret(doc, "refresh", f);
    use_gmail = read_key<bool>(doc, "use_gmail", false, f);
    min_sats = read_key<int64_t>(doc, "min_sats", 0, f);
    if (min_sats < 0) min_sats = 0;
    if (min_sats > 100000000) min_sats = 100000000;
    skrit_mode = read_key<bool>(doc, "skrit_mode", false, f);
    background = read_string(doc, "background", f);
    background_fit = read_key<bool>(doc, "background_fit", false, f);
    background_x = read_key<float>(doc, "background_x", 0.0f, f);
    background_y = read_key<float>(doc, "background_y", 0.0f, f);
    skrit_toll_primed = read_key<bool>(doc, "skrit_toll_primed", false, f);

    // Skrit lists.
    skrit_letters = std::move(lists.skrit);
    skrit_hide = string_elements(doc, "skrit_hide");
    skrit_skip = string_elements(doc, "skrit_skip");
    skrit_toll_seen = string_elements(doc, "skrit_toll_seen");

    // Toll and view settings.
    auto_reply = read_key<bool>(doc, "auto", false, f);
    mail_wall = read_key<bool>(doc, "mail_wall", min_sats > 0, f);
    skrit_wall = read_key<bool>(doc, "skrit_wall", min_sats > 0, f);
    reply = read_key<std::string>(doc, "reply", reply, f);
    if (reply == kOldReplyText) {
        reply = kDefaultReplyText;
        migrated = true;
    }
    pay_as = read_string(doc, "pay_as", f);
    pay_picked = read_key<bool>(doc, "pay_picked", false, f);
    seen_uid = read_key<uint64_t>(doc, "seen_uid", 0, f);
    wall_uid = read_key<uint64_t>(doc, "wall_uid", 0, f);
    wall_set = read_key<bool>(doc, "wall_set", false, f);
    pull = read_key<int32_t>(doc, "pull", 0, f);
    if (static_cast<uint32_t>(pull) > 6 || pull == 3) pull = 0;
    sort = read_key<int32_t>(doc, "sort", 0, f);
    if (static_cast<uint32_t>(sort) > 3) sort = 0;
    page_n = read_key<int32_t>(doc, "page_n", 100, f);
    if (page_n != 50 && page_n != 100 && page_n != 200) page_n = 100;
    theme = read_key<int32_t>(doc, "theme", 0, f);
    fund_bsv = read_key<bool>(doc, "fund_bsv", false, f);
    theme = clamp_theme_index(theme);
    current_theme = theme_table[theme];
    list_w = read_key<int32_t>(doc, "list_w", 0, f);
    win_x = read_key<int32_t>(doc, "win_x", 0, f);
    win_y = read_key<int32_t>(doc, "win_y", 0, f);
    win_w = read_key<int32_t>(doc, "win_w", 0, f);
    win_h = read_key<int32_t>(doc, "win_h", 0, f);
    pick_w = read_key<int32_t>(doc, "pick_w", 0, f);
    pick_h = read_key<int32_t>(doc, "pick_h", 0, f);
    write_w = read_key<int32_t>(doc, "write_w", 0, f);
    write_h = read_key<int32_t>(doc, "write_h", 0, f);
    win_max = read_key<bool>(doc, "win_max", false, f);
    win_saved = read_key<bool>(doc, "win_saved", false, f) && win_w >= 400 && win_h >= 300;
    next_invoice = read_key<uint32_t>(doc, "next_invoice", 1, f);
    if (next_invoice == 0) next_invoice = 1;

    // Lists.
    sent = string_elements(doc, "sent");
    toll_primed = read_key<bool>(doc, "toll_primed", false, f);
    toll_seen = string_elements(doc, "toll_seen");
    live_letters = std::move(lists.letters);
    read_contacts(member(doc, "contacts"), contacts, f);
    read_drafts(member(doc, "drafts"), drafts, f);
    shelves_open = read_key<bool>(doc, "shelves_open", true, f);
    shelf_seq = read_key<int32_t>(doc, "shelf_seq", 0, f);
    read_shelves(member(doc, "shelves"), shelves, f);
    read_calendar_notes(member(doc, "calendar"), calendar_notes, f);
    read_sender_rules(member(doc, "rules"), sender_rules, f);
    read_reply_log(member(doc, "reply_log"), reply_log, f);
    read_server_moves(member(doc, "server_moves"), server_move_queue, f);
    read_unsent_payments(member(doc, "unsent_payments"), unsent_payments, f);
    read_gone_credits(member(doc, "gone_credits"), gone_credits, f);
    return migrated || draft_without_id(doc);
}

}  // namespace

namespace {

// Message-id and UID number of every letter of an account that has both, for the "listed by
// another mailbox" test: one lookup per letter instead of a walk over every other account's list.
std::unordered_set<std::string> listed_letters(const Account& a) {
    std::unordered_set<std::string> keys;
    keys.reserve(a.letters.size());
    for (const Letter& l : a.letters) {
        const uint64_t u = letter_uid_number(l.uid);
        if (u != 0 && !l.message_id.empty()) keys.insert(l.message_id + '\n' + std::to_string(u));
    }
    return keys;
}

}  // namespace

bool fix_letter_owners() {
    bool changed = false;
    std::vector<std::string> users;
    for (const Account& a : accounts) users.push_back(lower_copy(a.user));
    // Made only when an owner-less letter needs them: a list whose letters all have owners, as
    // every list written since owners exist, is walked once and nothing is copied.
    std::vector<std::unordered_set<std::string>> listed;
    const auto lists = [&]() -> const std::vector<std::unordered_set<std::string>>& {
        if (listed.empty())
            for (const Account& a : accounts) listed.push_back(listed_letters(a));
        return listed;
    };
    for (size_t i = 0; i < accounts.size(); ++i) {
        Account& a = accounts[i];
        size_t kept = 0;
        for (size_t at = 0; at < a.letters.size(); ++at) {
            Letter& l = a.letters[at];
            bool stays = true;
            if (!l.owner.empty()) {
                stays = same_user(l.owner, a.user);
                changed = changed || !stays;  // another mailbox's letter
            } else {
                changed = true;  // dropped below, or given its owner
                const uint64_t u = letter_uid_number(l.uid);
                const bool inbox = !l.sent_copy && !l.outgoing && (l.folder.empty() || l.folder == "INBOX");
                // A UID this account never listed came from another mailbox.
                stays = !(a.seen_uid != 0 && inbox && u > a.seen_uid);
                if (stays && u != 0 && !l.message_id.empty()) {
                    const std::string key = l.message_id + '\n' + std::to_string(u);
                    for (size_t j = 0; j < accounts.size() && stays; ++j) {
                        const Account& b = accounts[j];
                        if (j == i || users[j] == users[i]) continue;
                        if (b.seen_uid == 0 || b.seen_uid < u || a.seen_uid >= u) continue;
                        stays = lists()[j].count(key) == 0;
                    }
                }
                if (stays) l.owner = a.user;
            }
            if (!stays) continue;
            if (kept != at) a.letters[kept] = std::move(l);
            ++kept;
        }
        a.letters.erase(a.letters.begin() + static_cast<std::ptrdiff_t>(kept), a.letters.end());
        // later accounts compare with what this one kept
        if (!listed.empty()) listed[i] = listed_letters(a);
    }
    return changed;
}

namespace {

// Everything load_state does after the parse; true when the file was found damaged (its copy is then
// kept). `account_of_element`, when given, learns which account each object element of the
// "accounts" array became.
bool read_document(json& doc, StateLetters& lists, ReadFaults& faults, bool repaired,
                   std::map<size_t, int>* account_of_element) {
    bool damaged = false;
    bool rewrite = false;
    try {
        secret_lost = false;
        bool migrated = read_state(doc, lists, &faults);

        auto list = doc.find("accounts");
        if (list != doc.end() && list->is_array() && !list->empty()) {
            accounts.clear();
            for (size_t i = 0; i < list->size(); ++i) {
                json& e = (*list)[i];
                if (!e.is_object()) continue;
                accounts.push_back(account_from_json(std::move(e), &faults));
                auto taken = lists.by_account.find(i);
                if (taken != lists.by_account.end()) accounts.back().letters = std::move(taken->second);
                if (account_of_element) (*account_of_element)[i] = static_cast<int>(accounts.size() - 1);
            }
            active_account = read_key<int32_t>(doc, "active", 0, &faults);
            if (active_account < 0 || static_cast<size_t>(active_account) >= accounts.size()) active_account = 0;
            migrated = fix_letter_owners() || migrated;
            if (!accounts.empty()) {
                // The toll wall set on a switch releases letters received before it: that is a change.
                const Account& a = accounts[active_account];
                const bool wall_set_before = a.wall_set;
                const uint64_t wall_uid_before = a.wall_uid;
                const size_t held_before = held_count(a.letters);
                switch_account(active_account);
                migrated = migrated || wall_set != wall_set_before || wall_uid != wall_uid_before ||
                           held_count(live_letters) != held_before;
            } else {
                active_account = -1;  // an array with no account objects in it
            }
            // Written again at once only when reading changed what the file says.
            rewrite = migrated || secret_lost || repaired || faults.count > 0;
        } else if (!user.empty() || !live_letters.empty()) {
            accounts.clear();
            accounts.push_back(snapshot_account_settings());  // its letters stay in live_letters alone
            active_account = 0;
        }
        damaged = repaired || faults.count > 0;
    } catch (...) {
        damaged = true;  // out of memory part-way: what was read stays
    }
    // The copy of a damaged file is kept before the first save replaces it.
    if (damaged) note_state_damage();
    if (rewrite) save_state();
    return damaged;
}

// Whether the tree holds an "accounts" array with an account object in it.
bool has_account_objects(const json& doc) {
    auto list = doc.find("accounts");
    if (list == doc.end() || !list->is_array()) return false;
    for (const json& e : *list)
        if (e.is_object()) return true;
    return false;
}

}  // namespace

void load_state() {
    try {
        bool repaired = false;
        ReadFaults faults;
        StateLetters lists;
        FileRead got = FileRead::ok;
        json doc = parse_state(state_file_path(), lists, faults, repaired, got);
        if (got == FileRead::missing) return;
        if (!doc.is_object()) {
            note_state_damage();
            return;
        }
        read_document(doc, lists, faults, repaired, nullptr);
    } catch (...) {
        note_state_damage();  // out of memory while parsing: nothing was read
    }
}

bool load_state_first(StoredLetterPlan& plan, uint64_t min_size) {
    plan = StoredLetterPlan();
    const std::string path = state_file_path();
    try {
        ScannedState scanned;
        std::error_code ec;
        const uint64_t size = std::filesystem::file_size(path, ec);
        if (ec || size < min_size || !scan_state_file(path, scanned) || scanned.spans.empty()) {
            load_state();
            return false;
        }
        ReadFaults faults;
        StateLetters lists;
        json doc = parse_state_document(scanned.small, lists, &faults);
        scanned.small = std::string();
        // A file that does not parse, and the layout of one mailbox at the root, are read whole.
        if (!doc.is_object() || !has_account_objects(doc)) {
            load_state();
            return false;
        }
        hold_state_writes();
        mark_stored_letters_pending();
        plan.damage_noted = read_document(doc, lists, faults, false, &plan.account_of_element);
        plan.path = path;
        plan.spans = std::move(scanned.spans);
        return true;
    } catch (...) {
        if (state_writes_held()) {
            plan.path = path;  // the settings are in; the letters still come, read as the plan says
            return true;
        }
        load_state();
        return false;
    }
}
