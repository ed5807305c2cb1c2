#include "core/state_writer.h"

#include "core/app_state.h"
#include "core/records_json.h"
#include "core/secrets.h"
#include "core/state_damage.h"
#include "core/state_file.h"
#include "core/stored_secrets.h"
#include "ui/search_list.h"

#include <ctime>

using nlohmann::json;

namespace {

json letters_to_json(const std::vector<Letter>& letters) {
    json out = json::array();
    for (const Letter& l : letters) out.push_back(letter_to_json(l));
    return out;
}

}  // namespace

json state_to_json(int64_t now) {
    json j = json::object();
    j["imap_host"] = imap_host;
    j["imap_port"] = imap_port;
    j["smtp_host"] = smtp_host;
    j["smtp_port"] = smtp_port;
    j["tls"] = tls;
    j["user"] = user;
    j["pass"] = protect_for_save("pass", pass);
    j["client_id"] = client_id;
    j["client_secret"] = protect_for_save("client_secret", client_secret);
    j["refresh"] = protect_for_save("refresh", refresh);
    j["use_gmail"] = use_gmail;
    j["min_sats"] = min_sats;
    j["auto"] = auto_reply;
    j["mail_wall"] = mail_wall;
    j["skrit_wall"] = skrit_wall;
    j["reply"] = reply;
    j["pay_as"] = pay_as;
    j["pay_picked"] = pay_picked;
    j["next_invoice"] = next_invoice;
    j["seen_uid"] = seen_uid;
    j["wall_uid"] = wall_uid;
    j["wall_set"] = wall_set;
    j["pull"] = pull;
    j["sort"] = sort;
    j["page_n"] = page_n;
    j["theme"] = theme;
    j["fund_bsv"] = fund_bsv;
    j["list_w"] = list_w;
    j["win_x"] = win_x;
    j["win_y"] = win_y;
    j["win_w"] = win_w;
    j["win_h"] = win_h;
    j["pick_w"] = pick_w;
    j["pick_h"] = pick_h;
    j["write_w"] = write_w;
    j["write_h"] = write_h;
    j["win_max"] = win_max;
    j["win_saved"] = win_saved;
    j["sent"] = sent;
    j["toll_primed"] = toll_primed;
    j["toll_seen"] = toll_seen;
    j["letters"] = letters_to_json(search_list_shown ? parked_letters : live_letters);
    j["skrit"] = letters_to_json(skrit_letters);
    j["skrit_hide"] = skrit_hide;
    j["skrit_skip"] = skrit_skip;
    j["skrit_toll_seen"] = skrit_toll_seen;
    j["skrit_toll_primed"] = skrit_toll_primed;
    j["skrit_mode"] = skrit_mode;
    j["background"] = background;
    j["background_fit"] = background_fit;
    j["background_x"] = background_x;
    j["background_y"] = background_y;
    json list = json::array();
    for (const Account& a : accounts) list.push_back(account_to_json(a));
    j["accounts"] = std::move(list);
    j["active"] = active_account;
    j["contacts"] = contacts_to_json(contacts);
    j["drafts"] = drafts_to_json(drafts);
    j["shelves"] = shelves_to_json(shelves);
    j["shelves_open"] = shelves_open;
    j["shelf_seq"] = shelf_seq;
    j["calendar"] = calendar_notes_to_json(calendar_notes);
    j["rules"] = sender_rules_to_json(sender_rules);
    j["reply_log"] = reply_log_to_json(reply_log, now);
    return j;
}

std::string serialise_state(const json& root) {
    try {
        return root.dump(2, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        return "";
    }
}

void save_state() {
    sync_active_account();
    std::string text;
    try {
        text = serialise_state(state_to_json(static_cast<int64_t>(std::time(nullptr))));
    } catch (...) {
        return;  // out of memory while building: the old file stays
    }
    if (text.empty()) return;
    make_folder(state_folder_path());
    if (!keep_damaged_state_file()) return;
    replace_file_atomically(state_file_path(), text);
}
