/*
 * Turns a set of search fields into IMAP SEARCH criteria, runs them in the folder they ask for and
 * returns the matching UIDs; a second call fetches summaries for chosen UIDs. The search opens a
 * session, resolves the folder through LIST, selects it and sends the criteria. Outside Gmail an
 * attachment search is first answered broadly and then narrowed by reading the structure of the
 * letters found. The two calls use separate sessions, so the folder name returned by the search
 * must go along with its UIDs.
 */
#include "mail/imap_search.h"

#include "core/calendar_days.h"
#include "mail/bodystructure.h"
#include "mail/imap_folders.h"

#include <algorithm>

#include <cstdio>

namespace {

// The date `z` days from 1970-01-01 (proleptic Gregorian calendar).
void civil_from_days(int64_t z, int& y, int& m, int& d) {
    // Moves day 0 to 1 March of year 0, so the leap day falls at the end of a counted year. Eras
    // are 400 years of 146097 days. For z = 0 this gives era 4, year 369 of the era and day 306 of
    // the year, which is 1 January 1970; January and February belong to the next calendar year,
    // hence the added 1.
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// "%02u-Mon-%04u"; empty when the parts cannot be written that way.
std::string imap_date(int y, int m, int d) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The limits keep the month index inside the table and the year at four digits.
    if (y < 0 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 99) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u-%s-%04u", static_cast<unsigned>(d), names[m - 1], static_cast<unsigned>(y));
    return buf;
}

// NUL, CR and LF are dropped because an IMAP quoted string cannot carry them.
std::string term_string(const std::string& term) {
    std::string clean;
    for (char c : term)
        if (c != '\0' && c != '\r' && c != '\n') clean += c;
    return imap_string(clean);
}

bool has_high_byte(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// A response's bytes as the server sent them: its text with each literal put back behind its marker.
std::string response_bytes(const ImapResponse& r) {
    // The k-th literal goes behind the k-th line that ends in a literal marker. The structure
    // parser needs this single run of bytes, since a file name may arrive as a literal.
    std::string out;
    size_t pos = 0, k = 0;
    while (pos < r.text.size()) {
        size_t lf = r.text.find('\n', pos);
        size_t end = lf == std::string::npos ? r.text.size() : lf + 1;
        out.append(r.text, pos, end - pos);
        if (lf != std::string::npos && k < r.literals.size() && literal_at_line_end(r.text, pos, lf) >= 0)
            out += r.literals[k++];
        pos = end;
    }
    return out;
}

// Keeps the UIDs whose BODYSTRUCTURE lists at least one attachment, asked for 100 letters at a time.
std::string keep_letters_with_files(ImapSession& session, std::vector<uint64_t>& uids) {
    std::vector<uint64_t> kept;
    // 250 UIDs make batches of 100, 100 and 50, so the end index may lie past the list. A failed
    // batch empties uids, and no partly filtered result is returned.
    for (size_t i = 0; i < uids.size(); i += 100) {
        std::string set = imap_number_set(uids, i, i + 100);
        std::string reply;
        std::string error = imap_command(session, "UID FETCH " + set + " (UID BODYSTRUCTURE)", reply);
        if (!error.empty()) {
            uids.clear();
            return error;
        }
        for_each_imap_response(reply, [&](const ImapResponse& r) {
            size_t u = r.text.find("UID ");
            if (r.text.compare(0, 2, "* ") != 0 || u == std::string::npos) return true;
            uint64_t uid = 0;
            for (size_t p = u + 4; p < r.text.size() && r.text[p] >= '0' && r.text[p] <= '9' && uid < UINT64_MAX / 10; ++p)
                uid = uid * 10 + static_cast<uint64_t>(r.text[p] - '0');
            std::string bytes = response_bytes(r);
            size_t word = bytes.find("BODYSTRUCTURE");
            size_t open = word == std::string::npos ? std::string::npos : bytes.find('(', word);
            if (open == std::string::npos) return true;
            std::vector<Attachment> files;
            collect_attachments(bytes, open, "", files);
            // The binary search needs uids in ascending order. It leaves out letters the server
            // reports without being asked for them.
            if (!files.empty() && std::binary_search(uids.begin(), uids.end(), uid)) kept.push_back(uid);
            return true;
        });
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    uids = std::move(kept);
    return {};
}

}  // namespace

// An access token counts as Gmail whatever the host is. The check for an empty domain is needed
// because find with an empty text matches in any host.
bool is_gmail_account(const MailSettings& settings) {
    return (!gmail_domain.empty() && settings.imap_host.find(gmail_domain) != std::string::npos) ||
           !settings.access_token.empty();
}

// The result is cut to 200 bytes. A term of blanks gives "", which the criteria builder leaves
// out.
std::string trim_search_term(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    size_t start = 0;
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    std::string out = text.substr(start, end - start);
    if (out.size() > 200) out.resize(200);
    return out;
}

// The leading space lets each piece be joined straight to the command or to the piece before it.
void append_search_term(std::string& criteria, const std::string& key, const std::string& term) {
    if (term.empty()) return;
    criteria += " " + key + " " + term_string(term);
}

// Tests the trimmed terms, so bytes cut off by the length limit do not ask for a charset.
bool search_needs_utf8(const SearchCriteria& c) {
    for (const std::string* t : {&c.from, &c.to, &c.subject, &c.words, &c.without})
        if (has_high_byte(trim_search_term(*t))) return true;
    return false;
}

// Keys written side by side must all match in IMAP. A larger size of 1000000 with folder 6 gives "
// LARGER 1000000 UNSEEN".
std::string build_search_criteria(const SearchCriteria& c, bool gmail) {
    std::string text;
    append_search_term(text, "FROM", trim_search_term(c.from));
    append_search_term(text, "TO", trim_search_term(c.to));
    append_search_term(text, "SUBJECT", trim_search_term(c.subject));
    append_search_term(text, "TEXT", trim_search_term(c.words));
    std::string without = trim_search_term(c.without);
    if (!without.empty()) text += " NOT TEXT " + term_string(without);
    if (c.size_bytes > 0) text += std::string(c.larger ? " LARGER " : " SMALLER ") + std::to_string(c.size_bytes);
    if (c.days > 0 && c.year > 1970 && c.month >= 1 && c.month <= 12 && c.day > 0) {
        int fy = c.year, fm = c.month, fd = c.day, ny = c.year, nm = c.month, nd = c.day;
        if (c.day <= days_in_month(c.year, c.month)) {
            // The range ends on the given day and spans c.days dates. For 10 May 2024 and 7 days
            // it is SINCE 04-May-2024 BEFORE 11-May-2024; BEFORE excludes its own date, hence z +
            // 1.
            int64_t z = days_from_civil(c.year, c.month, c.day);
            civil_from_days(z - (c.days - 1), fy, fm, fd);
            civil_from_days(z + 1, ny, nm, nd);
        }
        std::string first = imap_date(fy, fm, fd), after = imap_date(ny, nm, nd);
        if (!first.empty() && !after.empty()) text += " SINCE " + first + " BEFORE " + after;
    }
    if (c.folder == 6) text += " UNSEEN";
    // HEADER looks at the top-level header only, so letters whose attachment is declared in a part
    // are found as multipart letters; imap_search_uids keeps those whose structure has a file
    if (c.attachment)
        text += gmail ? " X-GM-RAW \"has:attachment\""
                      : " OR HEADER Content-Disposition attachment HEADER Content-Type multipart";
    if (c.no_chats && gmail) text += " NOT X-GM-RAW \"is:chat\"";
    if (text.empty()) text = " ALL";
    return text;
}

std::string imap_search_uids(const MailSettings& settings, const SearchCriteria& criteria, std::string& folder,
                             std::vector<uint64_t>& uids, ImapOutcome* outcome) {
    folder = "INBOX";
    uids.clear();
    ImapSession session;
    SessionOutcome report(session, outcome);
    std::string error = imap_open(settings, session);
    if (!error.empty()) return error;

    // `error` holds the sentence of a LIST that failed: then the folder is unknown, not missing
    auto required = [&](const std::string& found, const char* sentence) -> std::string {
        // The finder runs as an argument of this call and writes to error through its pointer, so
        // error is already set when this body reads it. A failed LIST therefore wins over the
        // sentence for a missing folder.
        folder = error.empty() ? found : std::string();
        if (!error.empty()) return error;
        return found.empty() ? sentence : "";
    };
    switch (criteria.folder) {
        case 0:
        case 6: {
            // Without an all-mail folder, or when LIST is refused, the search stays in INBOX; an
            // ended session is the one failure that stops it here.
            std::string all = find_special_folder(session, "\\all", {"[gmail]/all mail", "all mail"});
            if (!all.empty()) folder = all;
            if (imap_outcome_ends_session(session.last_outcome)) return session.failure;
            break;
        }
        case 2: error = required(find_sent_folder(session, &error), "This mailbox has no Sent folder."); break;
        case 3:
            error = required(find_special_folder(session, "\\drafts", {"[gmail]/drafts", "drafts", "inbox.drafts"}, &error),
                             "This mailbox has no Drafts folder.");
            break;
        case 4:
            error = required(find_special_folder(session, "\\junk",
                                                 {"[gmail]/spam", "spam", "junk", "junk e-mail", "junk email", "inbox.spam",
                                                  "inbox.junk"},
                                                 &error),
                             "This mailbox has no Spam folder.");
            break;
        case 5:
            error = required(find_special_folder(session, "\\trash",
                                                 {"[gmail]/trash", "[gmail]/bin", "trash", "deleted items",
                                                  "deleted messages", "inbox.trash"},
                                                 &error),
                             "This mailbox has no Trash folder.");
            break;
        default: break;
    }
    if (!error.empty()) return error;

    std::string reply;
    error = imap_command(session, "SELECT " + quote_mailbox(folder), reply);
    if (!error.empty()) return error;
    std::string text = build_search_criteria(criteria, is_gmail_account(settings));
    bool utf8 = search_needs_utf8(criteria);
    error = imap_command(session, std::string(utf8 ? "UID SEARCH CHARSET UTF-8" : "UID SEARCH") + text, reply);
    // A server may refuse the CHARSET argument, so the same criteria are sent once more without
    // it.
    if (!error.empty() && utf8) error = imap_command(session, "UID SEARCH" + text, reply);
    if (!error.empty()) return error;
    uids = parse_search_reply(reply);
    // The header test also finds multipart letters without files, so the structures decide.
    // Gmail's own has:attachment needs no second pass.
    if (criteria.attachment && !is_gmail_account(settings)) return keep_letters_with_files(session, uids);
    return {};
}

std::string fetch_folder_summaries(const MailSettings& settings, const std::string& folder,
                                   const std::vector<uint64_t>& uids, std::vector<MessageSummary>& summaries,
                                   ImapOutcome* outcome) {
    // An empty list returns before a session exists to report on, so the outcome has to be set
    // here.
    if (outcome) *outcome = ImapOutcome::ok;
    summaries.clear();
    if (uids.empty()) return {};
    ImapSession session;
    SessionOutcome report(session, outcome);
    std::string error = imap_open(settings, session);
    if (!error.empty()) return error;
    std::string name = folder.empty() ? "INBOX" : folder;
    std::string reply;
    error = imap_command(session, "SELECT " + quote_mailbox(name), reply);
    if (!error.empty()) return error;
    error = fetch_summaries_by_uid(session, uids, summaries);
    if (!error.empty()) return error;
    for (auto& s : summaries) s.folder = name;
    return {};
}
