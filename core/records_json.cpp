/*
 * Converts the small record lists of the state file to JSON arrays and back, under the same key
 * names both ways. A writer walks its vector in order and pushes objects; a reader clears its
 * output, goes through each_object and pushes the records that pass its closing test, so the order
 * of the list survives. Calendar notes go through merge_calendar_dates when written and when read,
 * so a date stands once in the file and once in the loaded list.
 */
#include "core/records_json.h"

#include <algorithm>
#include <unordered_map>

#include "core/json_read.h"
#include "core/substring_index.h"
#include "core/text_helpers.h"

using nlohmann::json;

json drafts_to_json(const std::vector<Draft>& drafts) {
    json out = json::array();
    for (const Draft& d : drafts) {
        json j = json::object();
        j["id"] = d.id;
        j["to"] = d.to;
        j["subject"] = d.subject;
        // The cap works on the written text; the draft in memory keeps its body as it is.
        j["body"] = cap_utf8(d.body);
        j["sats"] = d.sats;
        j["origin"] = d.origin;
        j["cc"] = d.cc;
        j["saved"] = d.saved;
        j["cal_date"] = d.cal_date;
        j["cal_sub"] = d.cal_sub;
        j["files"] = d.files;
        out.push_back(std::move(j));
    }
    return out;
}

json contacts_to_json(const std::vector<Contact>& contacts) {
    json out = json::array();
    // The JSON library makes an object, not an array of arrays, from a braced list whose items are
    // all pairs starting with a string. The writers below rely on this too.
    for (const Contact& c : contacts) out.push_back({{"name", c.name}, {"email", c.email}, {"paymail", c.paymail}});
    return out;
}

json server_moves_to_json(const std::vector<ServerMove>& moves) {
    json out = json::array();
    for (const ServerMove& m : moves)
        out.push_back({{"folder", m.folder}, {"uid", m.uid}, {"uid_validity", m.uid_validity}, {"user", m.user}});
    return out;
}

json unsent_payments_to_json(const std::vector<UnsentPayment>& payments) {
    json out = json::array();
    for (const UnsentPayment& p : payments) {
        out.push_back({{"ordinal", p.ordinal}, {"ordinal_tx", p.ordinal_tx}, {"sats", p.sats}, {"sats_tx", p.sats_tx},
                       {"to", p.to}, {"user", p.user}});
        // back() is the object just pushed; an e-mail's payment gets no "letter" key at all.
        if (!p.letter.empty()) out.back()["letter"] = p.letter;  // Skrit letters only
    }
    return out;
}

json gone_credits_to_json(const std::vector<GoneCredit>& credits) {
    json out = json::array();
    for (const GoneCredit& c : credits)
        out.push_back({{"folder", c.folder}, {"message_id", c.message_id}, {"txid", c.txid}, {"uid", c.uid}});
    return out;
}

json shelves_to_json(const std::vector<Shelf>& shelves) {
    json out = json::array();
    for (const Shelf& s : shelves) out.push_back({{"id", s.id}, {"name", s.name}});
    return out;
}

// One pass that keeps the dates in the order of their first entries. Notes "a", "b", "a" of one
// date become "a", CR LF, "b": the second is added, the third is already held. A list without
// repeated dates comes out unchanged, so merging twice does no harm.
void merge_calendar_dates(std::vector<CalendarNote>& notes) {
    std::vector<CalendarNote> merged;
    merged.reserve(notes.size());
    std::unordered_map<std::string, size_t> by_date;  // date -> its place in `merged`
    by_date.reserve(notes.size());
    // a date's merged note, indexed once it has a second entry: many entries of one date would
    // otherwise search the growing note once each
    std::unordered_map<size_t, SubstringIndex> held;
    for (CalendarNote& n : notes) {
        // merged.size() is the place the push_back below will fill. For a date already known
        // try_emplace leaves the stored place alone, and `it` leads to the first entry.
        auto [it, added] = by_date.try_emplace(n.date, merged.size());
        if (added) {
            merged.push_back(std::move(n));
            continue;
        }
        // An empty note has nothing to add; going on would cost an index for no gain.
        if (n.note.empty()) continue;
        CalendarNote& first = merged[it->second];
        auto [index, fresh] = held.try_emplace(it->second);
        // A new index is empty, so it takes the note gathered so far. From here on whatever is
        // added to the note must be added to the index too, or contains() would answer for an
        // older text.
        if (fresh) index->second.append(first.note);
        if (index->second.contains(n.note)) continue;
        // When the first entry had an empty note, the added one becomes the whole note, with no
        // blank line before it.
        if (!first.note.empty()) {
            first.note += "\r\n";
            index->second.append("\r\n");
        }
        first.note += n.note;
        index->second.append(n.note);
    }
    notes = std::move(merged);
}

// Merges a copy, so the caller's list keeps its separate entries.
json calendar_notes_to_json(const std::vector<CalendarNote>& given) {
    std::vector<CalendarNote> notes = given;
    merge_calendar_dates(notes);
    json out = json::array();
    for (const CalendarNote& n : notes) out.push_back({{"date", n.date}, {"note", n.note}});
    return out;
}

json sender_rules_to_json(const std::vector<SenderRule>& rules) {
    json out = json::array();
    for (const SenderRule& r : rules)
        out.push_back({{"from", r.from}, {"shelf", r.shelf}, {"skrit", r.skrit}, {"trash", r.trash}});
    return out;
}

json reply_log_to_json(const std::vector<ReplyLogEntry>& log, int64_t now) {
    json out = json::array();
    // The limit itself still counts: with `now` at 1,000,000 an entry of 913,600 is written and
    // one of 913,599 is not. Times later than `now` are written as well.
    for (const ReplyLogEntry& e : log)
        if (e.ts >= now - 86400) out.push_back({{"who", e.who}, {"ts", e.ts}});
    return out;
}

namespace {

// Calls `read` on every object element of `list` when it is an array.
template <class Fn>
void each_object(const json& list, Fn read) {
    // Neither a value that is no array nor an element that is no object is counted in the readers'
    // `faults`; both are passed over silently.
    if (!list.is_array()) return;
    for (const json& e : list)
        if (e.is_object()) read(e);
}

}  // namespace

void read_drafts(const json& list, std::vector<Draft>& out, ReadFaults* faults) {
    out.clear();
    each_object(list, [&](const json& e) {
        Draft d = init_draft();
        d.id = read_string(e, "id", faults);
        d.to = read_string(e, "to", faults);
        d.subject = read_string(e, "subject", faults);
        d.body = read_string(e, "body", faults);
        d.sats = read_string(e, "sats", faults);
        d.origin = read_string(e, "origin", faults);
        d.cc = read_string(e, "cc", faults);
        d.saved = read_string(e, "saved", faults);
        d.cal_date = read_string(e, "cal_date", faults);
        d.cal_sub = read_string(e, "cal_sub", faults);
        // Paths are checked by hand, so a wrong type here neither throws nor counts as a fault:
        // the bad or empty path is left out and the draft keeps the others.
        auto files = e.find("files");
        if (files != e.end() && files->is_array())
            for (const json& f : *files)
                if (f.is_string() && !f.get_ref<const std::string&>().empty()) d.files.push_back(f.get<std::string>());
        // Must come before the push, while out.size() is still the number of accepted drafts:
        // after two of them this one is "draft-2". A dropped draft uses up no number.
        if (d.id.empty()) d.id = "draft-" + std::to_string(out.size());
        // The id is never empty here, so it cannot speak for the draft. One with only a cc, sats,
        // origin, save time or cal_sub is dropped.
        if (!d.to.empty() || !d.subject.empty() || !d.body.empty() || !d.cal_date.empty() || !d.files.empty())
            out.push_back(std::move(d));
    });
}

void read_contacts(const json& list, std::vector<Contact>& out, ReadFaults* faults) {
    out.clear();
    each_object(list, [&](const json& e) {
        Contact c = init_contact();
        c.name = read_string(e, "name", faults);
        c.email = read_string(e, "email", faults);
        c.paymail = read_string(e, "paymail", faults);
        // Either address is enough; a name alone is not kept.
        if (!c.email.empty() || !c.paymail.empty()) out.push_back(std::move(c));
    });
}

void read_shelves(const json& list, std::vector<Shelf>& out, ReadFaults* faults) {
    out.clear();
    each_object(list, [&](const json& e) {
        Shelf s = init_shelf();
        s.id = read_string(e, "id", faults);
        s.name = read_string(e, "name", faults);
        // Both are needed: letters refer to the folder by its id, and the name is what is shown.
        if (!s.id.empty() && !s.name.empty()) out.push_back(std::move(s));
    });
}

void read_calendar_notes(const json& list, std::vector<CalendarNote>& out, ReadFaults* faults) {
    out.clear();
    each_object(list, [&](const json& e) {
        CalendarNote n;
        n.date = read_string(e, "date", faults);
        n.note = read_string(e, "note", faults);
        // Ten bytes is the length of YYYY-MM-DD, so "2024-5-1" with its eight is dropped. Only the
        // length is tested here.
        if (n.date.size() == 10) out.push_back(std::move(n));
    });
    merge_calendar_dates(out);
}

void read_sender_rules(const json& list, std::vector<SenderRule>& out, ReadFaults* faults) {
    out.clear();
    each_object(list, [&](const json& e) {
        SenderRule r;
        r.from = read_string(e, "from", faults);
        r.shelf = read_string(e, "shelf", faults);
        r.skrit = read_key<bool>(e, "skrit", false, faults);
        r.trash = read_key<bool>(e, "trash", false, faults);
        // A rule needs an "@" somewhere in its sender and a place to file to, either the Trash or
        // a folder; with neither target it would have nothing to do.
        if (r.from.find('@') != std::string::npos && (r.trash || !r.shelf.empty())) out.push_back(std::move(r));
    });
}

void read_server_moves(const json& list, std::vector<ServerMove>& out, ReadFaults* faults) {
    out.clear();
    each_object(list, [&](const json& e) {
        ServerMove m;
        m.uid = read_string(e, "uid", faults);
        m.folder = read_string(e, "folder", faults);
        // The fallback 0 is the record's own mark for an unknown UIDVALIDITY.
        m.uid_validity = read_key<uint64_t>(e, "uid_validity", 0, faults);
        m.user = read_string(e, "user", faults);
        // Only the UID is demanded; a move with an empty folder or user is kept.
        if (!m.uid.empty()) out.push_back(std::move(m));
    });
}

void read_unsent_payments(const json& list, std::vector<UnsentPayment>& out, ReadFaults* faults) {
    out.clear();
    each_object(list, [&](const json& e) {
        UnsentPayment p;
        p.user = read_string(e, "user", faults);
        p.to = read_string(e, "to", faults);
        p.sats = read_key<int64_t>(e, "sats", 0, faults);
        p.sats_tx = read_string(e, "sats_tx", faults);
        p.ordinal = read_string(e, "ordinal", faults);
        p.ordinal_tx = read_string(e, "ordinal_tx", faults);
        p.letter = read_string(e, "letter", faults);
        // One txid is enough, since a payment may have carried only a toll or only an ordinal.
        if (!p.sats_tx.empty() || !p.ordinal_tx.empty()) out.push_back(std::move(p));
    });
}

void read_gone_credits(const json& list, std::vector<GoneCredit>& out, ReadFaults* faults) {
    out.clear();
    each_object(list, [&](const json& e) {
        GoneCredit c;
        c.txid = read_string(e, "txid", faults);
        c.message_id = read_string(e, "message_id", faults);
        c.folder = read_string(e, "folder", faults);
        c.uid = read_string(e, "uid", faults);
        // The other fields may be empty; the txid alone is what must not release another letter.
        if (!c.txid.empty()) out.push_back(std::move(c));
    });
}

void read_reply_log(const json& list, std::vector<ReplyLogEntry>& out, ReadFaults* faults) {
    out.clear();
    each_object(list, [&](const json& e) {
        ReplyLogEntry r;
        r.who = read_string(e, "who", faults);
        r.ts = read_key<int64_t>(e, "ts", 0, faults);  // the json_value_ts rule
        // An entry whose time fell back to 0 is dropped along with those that name nobody.
        if (!r.who.empty() && r.ts > 0) out.push_back(std::move(r));
    });
}
