// Letters as listed from the server: one FETCH of the header fields per letter (never the body),
// read into MessageSummary records. The fetches run on an open session whose folder the caller has
// selected, on that session's worker thread; they return an error sentence, empty on success, and
// every list they fill is sorted by numeric UID, ascending. At most 20 letters go into one FETCH.
#pragma once

#include "mail/imap_session.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MessageSummary {
    std::string uid;  // decimal digits; a summary without one is never kept
    std::string from, to, subject;  // decoded encoded words
    std::string date, message_id, in_reply_to, references, auto_submitted, list_unsubscribe, precedence,
        authentication_results;  // cleaned header values
    std::string payment_header;  // "X-Pennart", cleaned
    std::string cal_date;        // "X-Quillet-Date", cleaned
    std::string cal_subject;     // "X-Quillet-Subject", decoded
    std::string folder;          // the mailbox listed from; set by the listing
    bool unread = true;          // false when FLAGS hold \Seen
};

// The fixed FETCH item list; BODY.PEEK leaves \Seen alone, so listing never marks letters read.
inline const char* const kSummaryItems =
    "(UID FLAGS BODY.PEEK[HEADER.FIELDS (FROM TO SUBJECT DATE MESSAGE-ID IN-REPLY-TO REFERENCES AUTO-SUBMITTED "
    "LIST-UNSUBSCRIBE PRECEDENCE AUTHENTICATION-RESULTS X-PENNART X-QUILLET-DATE X-QUILLET-SUBJECT)])";

MessageSummary init_message_summary();

// `item` is the response text outside its literals (UID and FLAGS are read only there);
// `block` the header fields.
void fill_message_summary(MessageSummary& summary, const std::string& item, const std::string& block);

// Most summaries one FETCH reply yields when the caller names no numbers.
constexpr size_t kMaxSummariesPerReply = 1000;

// Appends the summaries of one FETCH reply, one per UID (a response with a header block wins over
// a flag update for the same letter), in the order the server sent them, at most
// kMaxSummariesPerReply. Responses are split by the IMAP grammar: a literal is stepped over by its
// announced length, so text inside a header can neither start nor cut a response. Linear in the
// size of the reply.
void parse_fetch_reply(const std::string& reply, std::vector<MessageSummary>& list);

// The same, keeping only the responses of the numbers asked for: UIDs when `by_uid`, else the
// sequence numbers of "* n FETCH". So a reply yields at most as many summaries as were asked for.
void parse_fetch_reply_for(const std::string& reply, const std::vector<uint64_t>& asked, bool by_uid,
                           std::vector<MessageSummary>& list);

// Clears `list`; chunks of 20 UIDs. Replies without a single UID give kLettersUnreadable.
std::string fetch_summaries_by_uid(ImapSession& session, const std::vector<uint64_t>& uids,
                                   std::vector<MessageSummary>& list);
// Appends sequence numbers first..last in chunks of 20; nothing when first is 0 or last < first.
std::string fetch_summaries_by_range(ImapSession& session, uint64_t first, uint64_t last,
                                     std::vector<MessageSummary>& list);
// Appends; a contiguous run of sequence numbers goes as a range.
std::string fetch_summaries(ImapSession& session, const std::vector<uint64_t>& numbers, bool by_uid,
                            std::vector<MessageSummary>& list);

// Sorts by the numeric value of `uid`.
void sort_summaries_by_uid(std::vector<MessageSummary>& list);

// One untagged response of a reply: its text outside literals and its literals in order.
struct ImapResponse {
    std::string text;
    std::vector<std::string> literals;
};
// Splits a reply into responses by the grammar; stops at an incomplete literal.
std::vector<ImapResponse> split_imap_responses(const std::string& reply);
// The same one response at a time, without keeping them: `visit` returns false to stop.
void for_each_imap_response(const std::string& reply, const std::function<bool(const ImapResponse&)>& visit);
