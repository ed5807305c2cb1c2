#include "core/state_writer.h"

#include "core/app_state.h"
#include "core/json_write.h"
#include "core/letter_json.h"
#include "core/letter_list_writer.h"
#include "core/records_json.h"
#include "core/search_list.h"
#include "core/secrets.h"
#include "core/state_damage.h"
#include "core/state_file.h"
#include "core/stored_secrets.h"

#include <ctime>
#include <random>

using nlohmann::json;

namespace {

// How the root object gets its letter lists: built in place (the whole document), or as marker
// strings that write_state_snapshot replaces with the lists written one letter at a time.
struct LetterLists {
    const std::string* marker_prefix = nullptr;  // null: build the arrays
    std::vector<const std::vector<Letter>*> streamed;

    json value(const std::vector<Letter>& letters) {
        if (!marker_prefix) {
            json out = json::array();
            for (const Letter& l : letters) out.push_back(letter_to_json(l));
            return out;
        }
        streamed.push_back(&letters);
        return *marker_prefix + std::to_string(streamed.size() - 1) + ";";
    }
};

// The real letter list of the active account, not the search results standing in for it.
const std::vector<Letter>& saved_letters() { return search_list_shown ? parked_letters : live_letters; }

json build_root(int64_t now, LetterLists& lists) {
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
    j["letters"] = lists.value(saved_letters());
    j["skrit"] = lists.value(skrit_letters);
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
    for (size_t i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[i];
        // The active record's letters are the globals' (the record keeps none of its own while active).
        json letters = lists.value(static_cast<int32_t>(i) == active_account ? saved_letters() : a.letters);
        list.push_back(account_to_json(a, &letters));
    }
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
    j["server_moves"] = server_moves_to_json(server_move_queue);
    j["unsent_payments"] = unsent_payments_to_json(unsent_payments);
    j["gone_credits"] = gone_credits_to_json(gone_credits);
    return j;
}

// A marker no stored text contains: control characters around a per-process random number.
const std::string& marker_prefix() {
    static const std::string prefix = [] {
        std::random_device rd;
        return "\x01\x02qm-letters-" + std::to_string((uint64_t(rd()) << 32) ^ rd()) + "-";
    }();
    return prefix;
}

}  // namespace

json state_to_json(int64_t now) {
    LetterLists build;
    return build_root(now, build);
}

std::string serialise_state(const json& root) {
    try {
        return root.dump(2, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        return "";
    }
}

StateSnapshot take_state_snapshot(int64_t now) {
    StateSnapshot snap;
    sync_active_account_settings();
    LetterLists lists;
    lists.marker_prefix = &marker_prefix();
    snap.skeleton = serialise_state(build_root(now, lists));
    if (snap.skeleton.empty()) return snap;
    // A damaged file is copied aside before any write replaces it; until then nothing is written.
    make_folder(state_folder_path());
    if (!keep_damaged_state_file()) {
        snap.skeleton.clear();
        return snap;
    }
    // Each list copied once: the root list and the active account's are the same list.
    std::vector<const std::vector<Letter>*> copied;
    for (const std::vector<Letter>* list : lists.streamed) {
        size_t at = 0;
        while (at < copied.size() && copied[at] != list) ++at;
        if (at == copied.size()) {
            copied.push_back(list);
            snap.lists.push_back(*list);
        }
        snap.list_of_marker.push_back(at);
    }
    return snap;
}

bool write_state_snapshot(const StateSnapshot& snap) {
    if (snap.skeleton.empty()) return false;
    const std::string& skeleton = snap.skeleton;
    // The markers as the dump writes them, control characters escaped.
    const std::string quoted = json(marker_prefix()).dump();
    const std::string open = quoted.substr(0, quoted.size() - 1);
    try {
        AtomicFileWriter out(state_file_path());
        size_t from = 0;
        for (size_t at; (at = skeleton.find(open, from)) != std::string::npos;) {
            size_t end = skeleton.find(";\"", at);
            size_t index = std::stoul(skeleton.substr(at + open.size(), end - at - open.size()));
            size_t line = skeleton.rfind('\n', at) + 1;
            size_t indent = skeleton.find_first_not_of(' ', line) - line;
            out.write(skeleton.data() + from, at - from);
            write_letter_list(out, snap.lists.at(snap.list_of_marker.at(index)), indent);
            from = end + 2;
        }
        out.write(skeleton.data() + from, skeleton.size() - from);
        return out.commit();
    } catch (...) {
        return false;  // out of memory part-way: the writer's destructor drops the temporary file
    }
}

bool save_state_now() {
    StateSnapshot snap;
    try {
        snap = take_state_snapshot(static_cast<int64_t>(std::time(nullptr)));
    } catch (...) {
        return false;  // out of memory while copying: the old file stays
    }
    return write_state_snapshot(snap);
}
