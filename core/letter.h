// The one record of every stored or shown message: an e-mail listed from a server or sent by the user,
// a Skrit letter, a row of the drafts box. A plain value record (member-wise copy and move); strings
// are UTF-8. The letter lists that hold it are guarded by state_mutex (core/app_state.h).
#pragma once

#include "core/attachment.h"
#include "core/shared_text.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct Letter {
    std::string uid;  // IMAP UID in decimal for an e-mail; empty for Skrit letters and drafts
    std::string message_id;
    std::string from;
    std::string home;
    std::string to;
    std::string subject;
    std::string date;
    std::string in_reply;
    std::string references;
    std::string auto_submitted;
    std::string list_unsub;
    std::string precedence;
    std::string auth;
    SharedText body;  // shared by copies: a copy of a letter list leaves the bodies where they are
    bool held = false;
    bool unread = true;
    bool replied = false;
    bool outgoing = false;
    bool trashed = false;
    bool sent_copy = false;
    bool released = false;
    bool pinned = false;
    bool flagged = false;
    bool favourite = false;
    bool high_pri = false;
    bool archived = false;
    bool cal_asked = false;
    // Kept in memory only.
    bool ticked = false;
    bool body_fetched = false;
    // The letter's plain text part when `body` is its HTML (its first 16,000 bytes, enough for a
    // reply's quote), as this run's body fetch found it; "" when unknown or there is none.
    std::string text_part;
    bool attachments_known = false;
    std::vector<Attachment> attachments;
    // "" or "INBOX" the inbox, a server folder's name, "skrit", or "draft".
    std::string folder;
    std::string shelf;
    std::string cal_date;
    std::string cal_sub;
    std::string owner;
    std::string invoice;
    uint32_t invoice_index = 0;
    std::string paid;
    std::string pay_tx;
    int64_t pay_sats = 0;
    int64_t pay_real = 0;  // -1 the transaction was not found, 0 not yet looked up
    int64_t ask = 0;
    std::string signer;
    std::string sig;
};

// A letter with the start values: unread, everything else empty, zero or false.
Letter init_letter();

// A letter of the Skrit folder.
inline bool is_skrit(const Letter& letter) { return letter.folder == "skrit"; }
// The server folder a letter's `folder` names: "INBOX" for "", else the folder itself.
inline const std::string& folder_or_inbox(const std::string& folder) {
    static const std::string inbox = "INBOX";
    return folder.empty() ? inbox : folder;
}

// `uid` as an unsigned decimal number: 0 when empty or not starting with a digit; leading digits only.
uint64_t letter_uid_number(const std::string& uid);

// The saved fields as one JSON object, every field written; the body made valid UTF-8 and cut to
// 200,000 bytes; pay_real at or below 0 written as 0. Never throws on any letter.
nlohmann::json letter_to_json(const Letter& letter);

struct ReadFaults;

// A letter from a JSON object, absent keys taking the start values; the unsaved fields keep theirs.
// Throws the JSON library's type error when `j` is not an object. A key of the wrong type throws too
// when `faults` is null; otherwise that field keeps its start value and the fault is counted. The
// rvalue form moves the strings out of `j`.
Letter letter_from_json(const nlohmann::json& j, ReadFaults* faults = nullptr);
Letter letter_from_json(nlohmann::json&& j, ReadFaults* faults = nullptr);
