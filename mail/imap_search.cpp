#include "mail/imap_search.h"

#include "mail/imap_folders.h"

#include <cstdio>

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_days(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[m - 1];
}

// Days since 1970-01-01 and back (proleptic Gregorian calendar).
int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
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
    if (y < 0 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 99) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u-%s-%04u", static_cast<unsigned>(d), names[m - 1], static_cast<unsigned>(y));
    return buf;
}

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

}  // namespace

bool is_gmail_account(const MailSettings& settings) {
    return (!gmail_domain.empty() && settings.imap_host.find(gmail_domain) != std::string::npos) ||
           !settings.access_token.empty();
}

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

void append_search_term(std::string& criteria, const std::string& key, const std::string& term) {
    if (term.empty()) return;
    criteria += " " + key + " " + term_string(term);
}

bool search_needs_utf8(const SearchCriteria& c) {
    for (const std::string* t : {&c.from, &c.to, &c.subject, &c.words, &c.without})
        if (has_high_byte(trim_search_term(*t))) return true;
    return false;
}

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
        if (c.day <= month_days(c.year, c.month)) {
            int64_t z = days_from_civil(c.year, c.month, c.day);
            civil_from_days(z - (c.days - 1), fy, fm, fd);
            civil_from_days(z + 1, ny, nm, nd);
        }
        std::string first = imap_date(fy, fm, fd), after = imap_date(ny, nm, nd);
        if (!first.empty() && !after.empty()) text += " SINCE " + first + " BEFORE " + after;
    }
    if (c.folder == 6) text += " UNSEEN";
    if (c.attachment) text += gmail ? " X-GM-RAW \"has:attachment\"" : " HEADER Content-Disposition attachment";
    if (c.no_chats && gmail) text += " NOT X-GM-RAW \"is:chat\"";
    if (text.empty()) text = " ALL";
    return text;
}

std::string imap_search_uids(const MailSettings& settings, const SearchCriteria& criteria, std::string& folder,
                             std::vector<uint64_t>& uids) {
    folder = "INBOX";
    uids.clear();
    ImapSession session;
    std::string error = imap_open(settings, session);
    if (!error.empty()) return error;

    // `error` holds the sentence of a LIST that failed: then the folder is unknown, not missing
    auto required = [&](const std::string& found, const char* sentence) -> std::string {
        folder = error.empty() ? found : std::string();
        if (!error.empty()) return error;
        return found.empty() ? sentence : "";
    };
    switch (criteria.folder) {
        case 0:
        case 6: {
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
    if (!error.empty() && utf8) error = imap_command(session, "UID SEARCH" + text, reply);
    if (!error.empty()) return error;
    uids = parse_search_reply(reply);
    return {};
}

std::string fetch_folder_summaries(const MailSettings& settings, const std::string& folder,
                                   const std::vector<uint64_t>& uids, std::vector<MessageSummary>& summaries) {
    summaries.clear();
    if (uids.empty()) return {};
    ImapSession session;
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
