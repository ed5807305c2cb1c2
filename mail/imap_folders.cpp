/*
 * Reads pages of letter summaries from INBOX or the Sent folder over one IMAP session, and picks
 * folders out of a LIST reply by attribute or name. A page call opens the session, chooses the
 * folder, runs SELECT, learns the highest UID, then collects numbers and fetches their summaries.
 * Unread and newer letters are found by UID search; other pages use a plain SEARCH, then a range
 * built from the message count, then UID windows. SELECT must come first, because the searches and
 * fetches act on the selected folder.
 */
#include "mail/imap_folders.h"

#include "core/text_helpers.h"

#include <algorithm>

namespace {

// Reads a quoted string at p (at the opening quote); false when it is not closed.
bool read_quoted(const std::string& s, size_t& p, std::string& out) {
    // Leaves p just behind the closing quote, so the caller can go on parsing from there.
    out.clear();
    ++p;
    while (p < s.size()) {
        char c = s[p++];
        // A backslash takes the next character as it is, so "a\"b" is read as a"b instead of
        // ending at the inner quote.
        if (c == '\\' && p < s.size()) {
            out += s[p++];
        } else if (c == '"') {
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

// The attribute list of a LIST line, lower-cased; empty when there is none.
std::string list_attributes(const std::string& line) {
    size_t p = line.find("LIST");
    if (p == std::string::npos) return {};
    p += 4;
    while (p < line.size() && line[p] == ' ') ++p;
    if (p >= line.size() || line[p] != '(') return {};
    size_t close = line.find(')', p);
    return lower_copy(line.substr(p, close == std::string::npos ? std::string::npos : close - p + 1));
}

// Walks the LIST reply: each listed mailbox with its lower-cased attributes. The error of a LIST
// that could not be read at all (both patterns refused, or the session ended); empty otherwise.
template <typename Visit>
std::string walk_list(ImapSession& session, Visit visit) {
    std::string reply;
    std::string error = imap_command(session, "LIST \"\" \"*\"", reply);
    // The pattern % matches the top level of the hierarchy only, a smaller request after a refused
    // full list. It is not sent once the session has ended.
    if (!error.empty() && !imap_outcome_ends_session(session.last_outcome))
        error = imap_command(session, "LIST \"\" \"%\"", reply);
    if (!error.empty()) return error;
    for_each_imap_response(reply, [&](const ImapResponse& r) {
        if (r.text.compare(0, 6, "* LIST") != 0) return true;
        std::string line = r.text.substr(0, r.text.find('\n'));
        size_t lf = r.text.find('\n');
        std::string name;
        // a name sent as a literal is the response's first literal
        if (!r.literals.empty() && lf != std::string::npos && literal_at_line_end(r.text, 0, lf) >= 0)
            name = r.literals.front();
        else
            name = list_line_mailbox(line);
        if (name.empty() || name == "." || name == "/") return true;
        // The two callbacks have opposite meanings: visit returns true to stop, while the response
        // walker goes on when it gets true.
        return !visit(name, list_attributes(line));
    });
    return {};
}

// A failed command also gives an empty list, so callers must look at error before taking it for no
// match.
std::vector<uint64_t> search_numbers(ImapSession& session, const std::string& command, std::string& error) {
    std::string reply;
    error = imap_command(session, command, reply);
    if (!error.empty()) return {};
    return parse_search_reply(reply);
}

// Keeps the `page` highest numbers below `before` (when not 0); true when some were cut.
bool cut_to_page(std::vector<uint64_t>& numbers, uint64_t before, size_t page) {
    // Needs ascending numbers, since the surplus is cut from the front. With 3, 5, 8, 9, before 9
    // and a page of 2, the 9 is dropped, then the 3, which leaves 5 and 8 and returns true.
    if (before != 0) numbers.erase(std::remove_if(numbers.begin(), numbers.end(), [&](uint64_t n) { return n >= before; }),
                                   numbers.end());
    if (numbers.size() <= page) return false;
    numbers.erase(numbers.begin(), numbers.end() - static_cast<std::ptrdiff_t>(page));
    return true;
}

// Reads the digits after the last occurrence of word: "(MESSAGES 12)" gives 12, and a missing word
// or number gives 0. The bound on n stops before the multiplication can overflow.
uint64_t number_after_last(const std::string& reply, const std::string& word) {
    size_t p = reply.rfind(word);
    if (p == std::string::npos) return 0;
    p += word.size();
    while (p < reply.size() && reply[p] == ' ') ++p;
    uint64_t n = 0;
    while (p < reply.size() && is_digit(reply[p]) && n < UINT64_MAX / 10) n = n * 10 + static_cast<uint64_t>(reply[p++] - '0');
    return n;
}

// The highest UID of a selected folder from "FETCH * (UID)", else from the SELECT reply's
// UIDNEXT - 1; `top` stays 0 when neither tells. Errors are those that end the session.
std::string highest_uid_otherwise(ImapSession& session, const std::string& select_reply, uint64_t& top) {
    std::string reply;
    // In FETCH, * is the highest sequence number, and UIDs rise with sequence numbers, so this
    // letter carries the highest UID.
    std::string error = imap_command(session, "FETCH * (UID)", reply);
    if (error.empty()) {
        std::vector<MessageSummary> last;
        parse_fetch_reply(reply, last);
        for (const auto& s : last) {
            uint64_t uid = 0;
            for (char c : s.uid) uid = uid < UINT64_MAX / 10 ? uid * 10 + static_cast<uint64_t>(c - '0') : uid;
            top = std::max(top, uid);
        }
        if (top != 0) return {};
    } else if (imap_outcome_ends_session(session.last_outcome)) {
        return error;
    }
    // UIDNEXT is the UID foreseen for the next new letter, so "[UIDNEXT 4392]" gives 4391. That is
    // an upper bound, as the letter with that UID may be gone.
    uint64_t next = number_after_last(select_reply, "[UIDNEXT ");
    if (next > 1) top = next - 1;
    return {};
}

}  // namespace

// Goes line by line, and a later match replaces an earlier one: "* 12 EXISTS" gives 12, while "* 3
// RECENT" is passed over.
uint64_t exists_count(const std::string& reply) {
    uint64_t result = 0;
    size_t pos = 0;
    while (pos < reply.size()) {
        size_t lf = reply.find('\n', pos);
        size_t end = lf == std::string::npos ? reply.size() : lf;
        if (end - pos > 2 && reply.compare(pos, 2, "* ") == 0) {
            size_t p = pos + 2, d = p;
            uint64_t n = 0;
            while (p < end && is_digit(reply[p]) && n < UINT64_MAX / 10) n = n * 10 + static_cast<uint64_t>(reply[p++] - '0');
            if (p > d && p + 7 <= end && reply[p] == ' ' && lower_copy(reply.substr(p + 1, 6)) == "exists") result = n;
        }
        if (lf == std::string::npos) break;
        pos = lf + 1;
    }
    return result;
}

// Steps over the attribute list and the hierarchy delimiter, which must be NIL or quoted, then
// takes a quoted name or a bare word. From * LIST (\HasNoChildren) "/" "Work" it returns Work.
std::string list_line_mailbox(const std::string& line) {
    if (line.size() <= 3) return {};
    size_t p = line.find("LIST");
    if (p == std::string::npos) return {};
    p += 4;
    while (p < line.size() && line[p] == ' ') ++p;
    if (p < line.size() && line[p] == '(') {
        int depth = 0;
        while (p < line.size()) {
            char c = line[p++];
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0) break;
        }
    }
    while (p < line.size() && line[p] == ' ') ++p;
    std::string part;
    if (line.compare(p, 3, "NIL") == 0) {
        p += 3;
    } else if (p < line.size() && line[p] == '"') {
        if (!read_quoted(line, p, part)) return {};
    } else {
        return {};
    }
    while (p < line.size() && (line[p] == ' ' || line[p] == '\r')) ++p;
    if (p >= line.size()) return {};
    if (line[p] == '"') {
        std::string name;
        if (!read_quoted(line, p, name)) return {};
        return name;
    }
    size_t e = p;
    while (e < line.size() && line[e] != ' ' && line[e] != '\r' && line[e] != '\n') ++e;
    return line.substr(p, e - p);
}

// The endings include the separator, so "Work/Sent" matches while "Unsent" does not. Case is
// ignored.
bool is_sent_folder_name(const std::string& name) {
    std::string n = lower_copy(name);
    if (n == "sent" || n == "inbox.sent" || n == "inbox/sent" || n == "sent items" || n == "sent messages" ||
        n == "[gmail]/sent mail")
        return true;
    auto ends = [&](const char* s) {
        std::string t = s;
        return n.size() >= t.size() && n.compare(n.size() - t.size(), t.size(), t) == 0;
    };
    return ends(".sent") || ends("/sent");
}

// A folder with the attribute ends the walk and wins over a name match seen earlier. Among name
// matches the first in the server's order counts, not the order of names. A failed LIST visits
// nothing, so the result is then empty too.
std::string find_special_folder(ImapSession& session, const std::string& attribute,
                                const std::vector<std::string>& names, std::string* error) {
    std::string found, candidate;
    std::string failed = walk_list(session, [&](const std::string& name, const std::string& attrs) {
        if (attrs.find(attribute) != std::string::npos) {
            found = name;
            return true;
        }
        if (candidate.empty() && std::find(names.begin(), names.end(), lower_copy(name)) != names.end())
            candidate = name;
        return false;
    });
    if (error) *error = failed;
    return found.empty() ? candidate : found;
}

std::string find_sent_folder(ImapSession& session, std::string* error) {
    std::string found, candidate;
    std::string failed = walk_list(session, [&](const std::string& name, const std::string& attrs) {
        if (attrs.find("\\sent") != std::string::npos) {
            found = name;
            return true;
        }
        if (candidate.empty() && is_sent_folder_name(name)) candidate = name;
        return false;
    });
    if (error) *error = failed;
    return found.empty() ? candidate : found;
}

// Walks down from top in windows that do not overlap. With top 1000 it asks for 601:1000, then
// lowers top to 600 and doubles the width to 800, which covers the rest as 1:600.
std::string search_uid_windows(ImapSession& session, uint64_t top, int want, std::vector<uint64_t>& uids, bool& more) {
    uids.clear();
    more = false;
    if (top == 0 || want <= 0) return {};
    uint64_t w = 400;
    // The width goes 400, 800, 1600, 3200 and then stays at 6400, so 24 rounds cover at most
    // 134000 UIDs. Running out of rounds leaves more true, because lower UIDs were not asked for.
    for (int round = 0; round < 24; ++round) {
        if (uids.size() >= static_cast<size_t>(want)) {
            more = true;
            break;
        }
        uint64_t low = w < top ? top - w + 1 : 1;
        std::string error;
        std::vector<uint64_t> found =
            search_numbers(session, "UID SEARCH UID " + std::to_string(low) + ":" + std::to_string(top), error);
        if (!error.empty()) return error;
        uids.insert(uids.end(), found.begin(), found.end());
        if (w >= top) {
            more = false;
            break;
        }
        top -= w;
        if (w < 4000) w *= 2;
        more = true;
    }
    // The windows were added from high to low; once sorted, cutting the front keeps the highest
    // UIDs.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    if (uids.size() > static_cast<size_t>(want)) uids.erase(uids.begin(), uids.end() - want);
    return {};
}

std::string list_folder_page(const MailSettings& settings, int kind, uint64_t seen_uid, int page_size,
                             uint64_t before, std::vector<MessageSummary>& summaries, uint64_t& new_seen_uid,
                             bool& more, uint64_t& lowest, uint64_t& total, uint64_t* uid_validity,
                             ImapOutcome* outcome) {
    summaries.clear();
    new_seen_uid = seen_uid;
    more = false;
    lowest = 0;
    total = 0;
    if (uid_validity) *uid_validity = 0;
    size_t page = page_size < 1 ? 100 : page_size > 200 ? 200 : static_cast<size_t>(page_size);

    ImapSession session;
    SessionOutcome report(session, outcome);
    std::string error = imap_open(settings, session);
    if (!error.empty()) return error;

    std::string folder = "INBOX";
    if (kind == 3) {
        folder = find_sent_folder(session, &error);
        if (!error.empty()) return error;
        if (folder.empty()) return "This mailbox has no Sent folder.";
    }
    std::string reply;
    // A refused STATUS is tolerated: total stays 0 and the EXISTS count of the SELECT can still
    // fill it.
    if (imap_command(session, "STATUS " + quote_mailbox(folder) + " (MESSAGES)", reply).empty())
        total = number_after_last(reply, "MESSAGES");
    error = imap_command(session, "SELECT " + quote_mailbox(folder), reply);
    if (!error.empty()) return error;
    total = std::max(total, exists_count(reply));
    if (uid_validity) *uid_validity = uid_validity_of(reply);

    // The search reads into a buffer of its own, so reply still holds the SELECT answer that
    // highest_uid_otherwise needs for UIDNEXT.
    std::vector<uint64_t> top_list = search_numbers(session, "UID SEARCH UID *", error);
    if (!error.empty()) return error;
    uint64_t top = top_list.empty() ? 0 : top_list.back();
    if (top == 0 && total != 0) {
        // some servers answer "UID *" with nothing although the folder holds letters
        error = highest_uid_otherwise(session, reply, top);
        if (!error.empty()) return error;
    }
    if (top != 0) new_seen_uid = top;
    if (top == 0 && total == 0) return {};
    if (before == 1) return {};
    uint64_t bound = before > 1 ? before - 1 : top;

    auto set_folder = [&] {
        for (auto& s : summaries) s.folder = folder;
    };
    std::vector<uint64_t> uids;
    bool uid_list = false;
    if (kind == 2 && seen_uid >= top && before == 0) return {};
    if (kind == 2 && seen_uid != 0) {
        uids = search_numbers(session, "UID SEARCH UID " + std::to_string(seen_uid + 1) + ":*", error);
        if (!error.empty()) return error;
        // "n:*" always matches the highest UID, even when it is not above n
        uids.erase(std::remove_if(uids.begin(), uids.end(), [&](uint64_t u) { return u <= seen_uid; }), uids.end());
        uid_list = true;
    } else if (kind == 1) {
        uids = search_numbers(session, "UID SEARCH UNSEEN", error);
        if (!error.empty()) return error;
        uid_list = true;
    }
    if (uid_list) {
        // Here before is compared with UIDs, and lowest stays 0 because no sequence numbers are
        // involved.
        more = cut_to_page(uids, before, page);
    } else {
        std::string search_error;
        // The error is not returned: without numbers the page can still be read as a range from
        // total or by UID windows.
        std::vector<uint64_t> numbers = search_numbers(session, "SEARCH ALL", search_error);
        // SEARCH should answer with sequence numbers, which cannot exceed the message count. A
        // highest number of 900 in a folder of 50 letters is therefore taken for a UID, and the
        // fetch must treat the list that way. Without a count, closeness to the top UID decides.
        bool by_uid = !numbers.empty() && ((total != 0 && numbers.back() > total) ||
                                           (total == 0 && top != 0 && numbers.back() > 1000 && numbers.back() + 5 >= top));
        total = std::max<uint64_t>(total, numbers.size());
        if (before != 0)
            numbers.erase(std::remove_if(numbers.begin(), numbers.end(), [&](uint64_t n) { return n >= before; }),
                          numbers.end());
        if (!numbers.empty() || total != 0) {
            if (!numbers.empty()) {
                if (numbers.size() > page) {
                    cut_to_page(numbers, 0, page);
                    more = true;
                } else {
                    // Sequence numbers run down to 1 without gaps, so a page starting at 5 has
                    // four older letters below it.
                    more = by_uid ? false : numbers.front() > 1;
                }
                lowest = numbers.front();
                error = fetch_summaries(session, numbers, by_uid, summaries);
            } else {
                // The range comes from the count: total 250 and page 100 give 151 to 250 with more
                // set; before 151 then gives 51 to 150.
                uint64_t last = before != 0 ? std::min(total, before - 1) : total;
                uint64_t first = last > page ? last - page + 1 : 1;
                more = first > 1;
                lowest = first;
                error = fetch_summaries_by_range(session, first, last, summaries);
            }
            if (!error.empty()) return error;
            // The Sent folder numbers its UIDs apart from INBOX, so its highest UID must not
            // replace the caller's mark.
            new_seen_uid = (top != 0 && kind != 3) ? top : seen_uid;
            set_folder();
            return {};
        }
        error = search_uid_windows(session, bound, static_cast<int>(page), uids, more);
        if (!error.empty()) return error;
    }
    if (uids.empty()) return {};
    error = fetch_summaries_by_uid(session, uids, summaries);
    if (!error.empty()) return error;
    // The page keeps the highest UIDs, so the last one is the newest letter even when older ones
    // were cut.
    if (kind == 2 && seen_uid != 0)
        new_seen_uid = uids.back();
    else if (kind == 3)
        new_seen_uid = seen_uid;
    else
        new_seen_uid = top;
    set_folder();
    return {};
}
