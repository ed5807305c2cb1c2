/*
 * Sends FETCH commands and turns their replies into letter summaries. The fetch functions ask for
 * at most 20 letters per command; each reply is walked response by response, with literals kept
 * apart from the line text so that header content cannot pass for FETCH items. On that path,
 * answers about letters not asked for are dropped, repeats of a UID within a reply are merged, and
 * the rest is appended to the caller's list. The list is sorted only after the last batch
 * succeeds, so after an error it may hold an unsorted part of the result.
 */
#include "mail/imap_summaries.h"

#include "mail/header_decode.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Reads leading digits only: "41)" gives 41 and an empty text gives 0. A number too large for the
// type becomes UINT64_MAX, so it sorts last instead of wrapping to a small value.
uint64_t uid_number(const std::string& uid) {
    uint64_t n = 0;
    for (char c : uid) {
        if (c < '0' || c > '9') break;
        if (n > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n;
}

std::string fetch_and_parse(ImapSession& session, const std::string& command, const std::vector<uint64_t>& asked,
                            bool by_uid, std::vector<MessageSummary>& list) {
    std::string reply;
    std::string error = imap_command(session, command, reply);
    if (!error.empty()) return error;
    parse_fetch_reply_for(reply, asked, by_uid, list);
    return {};
}

// The number after "UID " in a response's text (the rule fill_message_summary reads it by); 0 when none.
uint64_t uid_in(const std::string& text) {
    size_t p = text.find("UID ");
    // Twenty characters are enough for the longest 64-bit number; uid_number stops at the first
    // character that is not a digit.
    return p == std::string::npos ? 0 : uid_number(text.substr(p + 4, 20));
}

// The n of "* n FETCH"; 0 when the response does not begin that way.
uint64_t sequence_in(const std::string& text) {
    if (text.compare(0, 2, "* ") != 0) return 0;
    size_t e = 2;
    while (e < text.size() && e < 22 && text[e] >= '0' && text[e] <= '9') ++e;
    return e > 2 ? uid_number(text.substr(2, e - 2)) : 0;
}

// A null `asked` accepts answers for all letters. Results are gathered in `found` first, so
// duplicates are recognised within this reply and not against what `list` already holds.
void parse_fetch_filtered(const std::string& reply, const std::unordered_set<uint64_t>* asked, bool by_uid,
                          size_t cap, std::vector<MessageSummary>& list) {
    std::vector<MessageSummary> found;
    std::vector<bool> has_block;
    std::unordered_map<std::string, size_t> index;  // uid -> position in found
    for_each_imap_response(reply, [&](const ImapResponse& r) {
        if (r.text.size() <= 4 || r.text.compare(0, 2, "* ") != 0) return true;
        if (r.text.find("FETCH") == std::string::npos) return true;
        // Servers may report flag changes of other letters in the middle of a reply; those must
        // not appear as results.
        if (asked && !asked->count(by_uid ? uid_in(r.text) : sequence_in(r.text))) return true;
        bool block = !r.literals.empty();
        MessageSummary s = init_message_summary();
        fill_message_summary(s, r.text, block ? r.literals.front() : std::string());
        // Without a UID the summary could be neither matched with a repeat nor sorted.
        if (s.uid.empty()) return true;
        auto at = index.find(s.uid);
        if (at != index.end()) {
            // a flag update the server slips in for a listed letter adds no second, empty copy
            if (block && !has_block[at->second]) {
                found[at->second] = std::move(s);
                has_block[at->second] = true;
            }
            return true;
        }
        // Placed after the duplicate check, so a full list still lets a response with headers
        // replace an entry that has none.
        if (found.size() >= cap) return true;
        index.emplace(s.uid, found.size());
        found.push_back(std::move(s));
        has_block.push_back(block);
        return true;
    });
    for (auto& s : found) list.push_back(std::move(s));
}

}  // namespace

MessageSummary init_message_summary() { return MessageSummary{}; }

void sort_summaries_by_uid(std::vector<MessageSummary>& list) {
    // Compares numbers because the UIDs are stored as text, where "10" would come before "9".
    std::sort(list.begin(), list.end(),
              [](const MessageSummary& a, const MessageSummary& b) { return uid_number(a.uid) < uid_number(b.uid); });
}

// `item` is the response's line text and `block` the header literal; the UID and flags come from
// the first, everything else from the second.
void fill_message_summary(MessageSummary& s, const std::string& item, const std::string& block) {
    if (item.size() > 3) {
        size_t p = item.find("UID ");
        if (p != std::string::npos) {
            p += 4;
            size_t e = p;
            while (e < item.size() && item[e] >= '0' && item[e] <= '9') ++e;
            s.uid = item.substr(p, e - p);
        }
    }
    s.from = decode_encoded_words(header_value(block, "From"));
    s.to = decode_encoded_words(header_value(block, "To"));
    s.subject = decode_encoded_words(header_value(block, "Subject"));
    s.date = clean_header_value(header_value(block, "Date"));
    s.message_id = clean_header_value(header_value(block, "Message-ID"));
    s.in_reply_to = clean_header_value(header_value(block, "In-Reply-To"));
    s.references = clean_header_value(header_value(block, "References"));
    s.auto_submitted = clean_header_value(header_value(block, "Auto-Submitted"));
    s.list_unsubscribe = clean_header_value(header_value(block, "List-Unsubscribe"));
    s.precedence = clean_header_value(header_value(block, "Precedence"));
    s.authentication_results = clean_header_value(header_value(block, "Authentication-Results"));
    s.payment_header = clean_header_value(header_value(block, "X-Pennart"));
    s.cal_date = clean_header_value(header_value(block, "X-Quillet-Date"));
    s.cal_subject = decode_encoded_words(header_value(block, "X-Quillet-Subject"));
    // A response without a FLAGS list leaves the letter marked unread.
    s.unread = true;
    if (item.size() >= 7) {
        size_t f = item.find("FLAGS (");
        if (f != std::string::npos) {
            // The search for \Seen ends at the list's closing parenthesis, so the same word
            // further on in the response does not count.
            size_t close = item.find(')', f);
            std::string flags = item.substr(f, close == std::string::npos ? std::string::npos : close - f);
            if (flags.size() > 4 && flags.find("\\Seen") != std::string::npos) s.unread = false;
        }
    }
}

// For `* 3 FETCH (UID 41 X {2}` CR LF `hi)` CR LF, the visitor gets both line pieces joined in
// `text` and "hi" as the one literal. The same object is reused for the next response, so a
// visitor must copy whatever it keeps.
void for_each_imap_response(const std::string& b, const std::function<bool(const ImapResponse&)>& visit) {
    size_t pos = 0;
    ImapResponse r;
    while (pos < b.size()) {
        r.text.clear();
        r.literals.clear();
        for (;;) {
            size_t lf = b.find('\n', pos);
            // A last line without LF is still delivered, as the end of its response.
            size_t line_end = lf == std::string::npos ? b.size() : lf + 1;
            r.text.append(b, pos, line_end - pos);
            int64_t n = lf == std::string::npos ? -1 : literal_at_line_end(b, pos, lf);
            pos = line_end;
            if (n < 0) break;
            // The visitor still sees the text up to the marker, but not the incomplete literal. A
            // length reported as INT64_MAX ends here too.
            if (static_cast<uint64_t>(n) > b.size() - pos) {  // cut short: nothing after it can be trusted
                visit(r);
                return;
            }
            r.literals.emplace_back(b, pos, static_cast<size_t>(n));
            pos += static_cast<size_t>(n);
        }
        if (!visit(r)) return;
    }
}

std::vector<ImapResponse> split_imap_responses(const std::string& b) {
    std::vector<ImapResponse> out;
    for_each_imap_response(b, [&](const ImapResponse& r) {
        out.push_back(r);
        return true;
    });
    return out;
}

void parse_fetch_reply(const std::string& reply, std::vector<MessageSummary>& list) {
    parse_fetch_filtered(reply, nullptr, true, kMaxSummariesPerReply, list);
}

void parse_fetch_reply_for(const std::string& reply, const std::vector<uint64_t>& asked, bool by_uid,
                           std::vector<MessageSummary>& list) {
    // The set drops repeated numbers, so its size is also the most summaries this reply can add.
    std::unordered_set<uint64_t> wanted(asked.begin(), asked.end());
    parse_fetch_filtered(reply, &wanted, by_uid, wanted.size(), list);
}

std::string fetch_summaries_by_uid(ImapSession& session, const std::vector<uint64_t>& uids,
                                   std::vector<MessageSummary>& list) {
    // Starts from an empty list, whereas the other two fetch functions append to what the caller
    // passes.
    list.clear();
    // 45 UIDs go out as batches of 20, 20 and 5.
    for (size_t i = 0; i < uids.size(); i += 20) {
        size_t to = std::min(uids.size(), i + 20);
        std::vector<uint64_t> chunk(uids.begin() + static_cast<std::ptrdiff_t>(i), uids.begin() + static_cast<std::ptrdiff_t>(to));
        std::string error =
            fetch_and_parse(session, "UID FETCH " + imap_number_set(uids, i, to) + " " + kSummaryItems, chunk, true, list);
        if (!error.empty()) return error;
    }
    // Letters missing from the answer are tolerated as long as at least one arrived; none at all
    // for a non-empty request is reported as an error.
    if (!uids.empty() && list.empty()) return kLettersUnreadable;
    sort_summaries_by_uid(list);
    return {};
}

std::string fetch_summaries_by_range(ImapSession& session, uint64_t first, uint64_t last,
                                     std::vector<MessageSummary>& list) {
    // Sequence numbers start at 1, so a zero or reversed range sends nothing and leaves the list
    // untouched.
    if (first == 0 || last < first) return {};
    for (uint64_t a = first;;) {
        // Comparing the distance avoids an overflow in a + 19. From 1 to 45 the ranges are 1:20,
        // 21:40 and 41:45.
        uint64_t b = (last - a > 19) ? a + 19 : last;
        std::vector<uint64_t> chunk;
        for (uint64_t n = a; n <= b; ++n) chunk.push_back(n);
        std::string error = fetch_and_parse(
            session, "FETCH " + std::to_string(a) + ":" + std::to_string(b) + " " + kSummaryItems, chunk, false, list);
        if (!error.empty()) return error;
        if (b >= last) break;
        a = b + 1;
    }
    sort_summaries_by_uid(list);
    return {};
}

// `numbers` should be ascending without duplicates, since the test for a closed range looks only
// at the first, the last and the count. Unlike fetch_summaries_by_uid, an empty result is no error
// here.
std::string fetch_summaries(ImapSession& session, const std::vector<uint64_t>& numbers, bool by_uid,
                            std::vector<MessageSummary>& list) {
    if (numbers.empty()) return {};
    // {7, 8, 9} passes because 9 - 7 + 1 is 3, and is requested as 7:9; {7, 9} does not and is
    // sent as a list. The order is checked first, as the unsigned subtraction would otherwise
    // wrap.
    if (!by_uid && numbers.back() >= numbers.front() && numbers.back() - numbers.front() + 1 == numbers.size())
        return fetch_summaries_by_range(session, numbers.front(), numbers.back(), list);
    for (size_t i = 0; i < numbers.size(); i += 20) {
        size_t to = std::min(numbers.size(), i + 20);
        std::vector<uint64_t> chunk(numbers.begin() + static_cast<std::ptrdiff_t>(i),
                                    numbers.begin() + static_cast<std::ptrdiff_t>(to));
        std::string error = fetch_and_parse(
            session, std::string(by_uid ? "UID FETCH " : "FETCH ") + imap_number_set(numbers, i, to) + " " + kSummaryItems,
            chunk, by_uid, list);
        if (!error.empty()) return error;
    }
    sort_summaries_by_uid(list);
    return {};
}
