// Readers of the broadcast services' replies: the house service's submit answer, WhatsOnChain's
// broadcast answer and ARC's broadcast and problem answers. Pure functions over the reply text;
// hostile or malformed text gives a verdict, never an exception. Any thread.
#pragma once

#include <cstdint>
#include <string>

enum class HouseAnswer {
    accepted,    // a JSON object with "ok": true
    refused,     // a JSON object with "ok": false
    unclear,     // not JSON, not an object, no "ok" or a non-boolean one
    other_txid,  // a "txid" text that is not the transaction sent
};
// `txid` is the computed txid of the transaction sent.
HouseAnswer read_house_reply(const std::string& reply, const std::string& txid);

// The txid in a WhatsOnChain broadcast reply: the text with leading '"', blanks and LF and trailing
// '"', blanks, LF and CR removed; when that is not 64 characters, a JSON string reply or the "txid"
// text of a JSON object. May be anything; the caller checks it.
std::string woc_reply_txid(const std::string& reply);

struct ArcVerdict {
    bool accepted = false;
    std::string error;           // why not, when not accepted
    bool conflict = false;       // the refusal names a double spend or an orphan (ignoring case)
    bool already_known = false;  // the refusal says ARC already holds this transaction
};
// ARC's answer to a broadcast POST that succeeded (2xx): accepted when "txStatus" is one of the
// accepted statuses, no missing-inputs note is in "extraInfo" and the txid (the reply's, else the
// expected one) is the expected txid. Otherwise the reason: the reply text of a malformed answer
// (or "bad arc response" when it is empty), the refusing status with its extra information, the
// missing-inputs note, "arc did not return a txid", "arc answered with another txid (...)", or the
// extra information, the status or "broadcast did not confirm". `conflict` and `already_known` are
// read from the service's words of a refusal, as arc_status_reports_conflict and
// is_already_known_error read them.
ArcVerdict read_arc_reply(const std::string& reply, const std::string& expected_txid);

// ARC's problem answer of its 460-473 family ({"status", "title", "detail", "extraInfo"}): "ARC " +
// status + " " + title + ": " + extra (466, a conflicting transaction, is led by
// "DOUBLE_SPEND_ATTEMPTED: "); empty for any other body.
std::string arc_problem_text(const std::string& body);
// The integer "status" of such a problem answer; false for any other body.
bool arc_problem_status(const std::string& body, int64_t& status);

// "Missing inputs", "missing inputs" or "missingorspent", exact case.
bool is_missing_inputs_error(const std::string& text);
// A conflict with another transaction, ignoring ASCII case: "mempool-conflict", "double_spend",
// "double spend", "seen_in_orphan", and broadcast_tx's own double-spend sentence. The "already
// known" answers are not conflicts: they are about the very transaction just sent.
bool is_double_spend_error(const std::string& text);
// The service already holds this transaction, ignoring ASCII case: "txn-already", "already have",
// "already known", "already in mempool", "already in the mempool".
bool is_already_known_error(const std::string& text);

// ARC's status answer for a txid reports a double spend or an orphan, ignoring ASCII case.
bool arc_status_reports_conflict(const std::string& body);
