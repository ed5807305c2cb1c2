// The typed result of a send inside the wallet engine: what happened to the transaction, what a
// payment can learn from a refusal, the txid and the one sentence that callers outside the engine
// receive ("success: " + txid, the not-yet-confirmed form of it, or "error: " + a sentence). The
// engine decides on `status` and `cause`, never on the prefix of `text`. Pure; any thread.
#pragma once

#include <string>

enum class SendStatus {
    confirmed,    // a service took it and the explorer shows it (or the service said so plainly)
    unconfirmed,  // a service took it, but the explorer could not be asked yet
    refused,      // a service answered no; nothing was sent
    failed,       // nothing was sent: built, signed or reached no service
};

// What a payment learns from a refusal before it tries again.
enum class RefusalCause {
    none,
    double_spend,    // a coin is already spent elsewhere: avoid those inputs
    missing_inputs,  // the service does not know an input: ask the indexer for coins
};

struct SendOutcome {
    SendStatus status = SendStatus::failed;
    RefusalCause cause = RefusalCause::none;
    std::string txid;  // the transaction that went (sent outcomes only)
    std::string text;  // the sentence for callers outside the engine
    // The loaded wallet was switched while the network part ran: the send's bookkeeping (which
    // belongs to the other wallet) was skipped.
    bool wallet_changed = false;
    // A split payment of which some transactions went and a later one did not; `txid` is the first
    // that went and `text` says how much was paid.
    bool partial = false;

    bool sent() const { return status == SendStatus::confirmed || status == SendStatus::unconfirmed; }
};

// "success: " + txid; for an unconfirmed send the txid is followed by " sent, not confirmed yet. Do
// not pay again until it shows.", so the first word after "success: " is the txid either way.
std::string sent_text(SendStatus status, const std::string& txid);
SendOutcome sent_outcome(SendStatus status, const std::string& txid);
// A refusal by a service; the cause is read from the sentence's reason (the services' own words).
SendOutcome refused_outcome(const std::string& text);
// A failure before or without any service answer; the cause is read as for a refusal.
SendOutcome failed_outcome(const std::string& text);
