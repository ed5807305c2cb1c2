#include "core/state_writer.h"

#include "core/app_state.h"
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
// strings that stream_state replaces with the lists serialised one letter at a time.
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
    j["letters"] = lists.value(search_list_shown ? parked_letters : live_letters);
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
    for (const Account& a : accounts) {
        json letters = lists.value(a.letters);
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

// About what one letter takes in the file: its texts with some room for escapes, and the keys with
// their indent.
size_t letter_text_estimate(const Letter& l) {
    const size_t texts = l.uid.size() + l.message_id.size() + l.from.size() + l.home.size() + l.to.size() +
                         l.subject.size() + l.date.size() + l.in_reply.size() + l.references.size() +
                         l.auto_submitted.size() + l.list_unsub.size() + l.precedence.size() + l.auth.size() +
                         l.body.size() + l.folder.size() + l.shelf.size() + l.cal_date.size() + l.cal_sub.size() +
                         l.owner.size() + l.invoice.size() + l.paid.size() + l.pay_tx.size() + l.signer.size() +
                         l.sig.size();
    return texts + texts / 8 + 1536;
}

// Appends `value` as dump(2) writes it when it stands `indent` spaces deep, straight into `out`
// (no text of its own to copy again).
void append_dump(std::string& out, const json& value, unsigned indent) {
    nlohmann::detail::serializer<json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                              json::error_handler_t::replace);
    writer.dump(value, true, false, 2, indent);
}

// The file's text with the letter lists serialised one letter at a time, so the whole document never
// exists as a tree; the bytes are those serialise_state gives for state_to_json.
std::string stream_state(int64_t now) {
    LetterLists lists;
    lists.marker_prefix = &marker_prefix();
    const std::string skeleton = serialise_state(build_root(now, lists));
    if (skeleton.empty()) return "";
    // The markers as the dump writes them, control characters escaped.
    const std::string quoted = json(marker_prefix()).dump();
    const std::string open = quoted.substr(0, quoted.size() - 1);
    // Room for the whole text at once: growing a string of a gigabyte copies it again and again.
    size_t room = skeleton.size();
    for (const std::vector<Letter>* letters : lists.streamed)
        for (const Letter& l : *letters) room += letter_text_estimate(l);
    std::string out;
    out.reserve(room);
    size_t from = 0;
    for (size_t at; (at = skeleton.find(open, from)) != std::string::npos;) {
        size_t end = skeleton.find(";\"", at);
        size_t index = std::stoul(skeleton.substr(at + open.size(), end - at - open.size()));
        size_t line = skeleton.rfind('\n', at) + 1;
        size_t indent = skeleton.find_first_not_of(' ', line) - line;
        out.append(skeleton, from, at - from);
        const std::vector<Letter>& letters = *lists.streamed.at(index);
        if (letters.empty()) {
            out += "[]";
        } else {
            out += "[\n";
            for (size_t i = 0; i < letters.size(); ++i) {
                if (i) out += ",\n";
                out.append(indent + 2, ' ');
                append_dump(out, letter_to_json(letters[i]), static_cast<unsigned>(indent + 2));
            }
            out += "\n";
            out.append(indent, ' ');
            out += "]";
        }
        from = end + 2;
    }
    out.append(skeleton, from, std::string::npos);
    return out;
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

bool save_state_checked() {
    sync_active_account();
    std::string text;
    try {
        text = stream_state(static_cast<int64_t>(std::time(nullptr)));
    } catch (...) {
        return false;  // out of memory while building: the old file stays
    }
    if (text.empty()) return false;
    make_folder(state_folder_path());
    if (!keep_damaged_state_file()) return false;
    return replace_file_atomically(state_file_path(), text);
}

void save_state() { save_state_checked(); }
