// The state-file form of the six small lists (drafts, contacts, shelves, calendar notes, sender rules,
// reply log): writers that put every element, and readers that accept or drop each element by the
// list's own rule. Called by save_state and load_state with state_mutex held (or alone at start-up).
#pragma once

#include "core/records.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

struct ReadFaults;

// Each draft's body is made valid UTF-8 and cut to 200,000 bytes.
nlohmann::json drafts_to_json(const std::vector<Draft>& drafts);
nlohmann::json contacts_to_json(const std::vector<Contact>& contacts);
nlohmann::json shelves_to_json(const std::vector<Shelf>& shelves);
// Entries of one date are written as one (merge_calendar_dates).
nlohmann::json calendar_notes_to_json(const std::vector<CalendarNote>& notes);
// Folds every later entry of a date into the first one of that date, so no note hides behind
// another: a non-empty note the first does not already hold is added on a new line (CR LF).
void merge_calendar_dates(std::vector<CalendarNote>& notes);
nlohmann::json sender_rules_to_json(const std::vector<SenderRule>& rules);
nlohmann::json server_moves_to_json(const std::vector<ServerMove>& moves);
nlohmann::json unsent_payments_to_json(const std::vector<UnsentPayment>& payments);
nlohmann::json gone_credits_to_json(const std::vector<GoneCredit>& credits);
// Entries older than 86,400 s before `now` (seconds since 1970) are left out; the list keeps them.
nlohmann::json reply_log_to_json(const std::vector<ReplyLogEntry>& log, int64_t now);

// Each reader empties `out`, then, when `list` is an array, reads its object elements (others are
// skipped) and keeps those its rule accepts. A value of the wrong type inside an element throws the
// JSON library's type error when `faults` is null; otherwise it reads as empty or false and counts.
// Drafts without an id get "draft-" and the number of drafts accepted before them.
void read_drafts(const nlohmann::json& list, std::vector<Draft>& out, ReadFaults* faults = nullptr);
void read_contacts(const nlohmann::json& list, std::vector<Contact>& out, ReadFaults* faults = nullptr);
void read_shelves(const nlohmann::json& list, std::vector<Shelf>& out, ReadFaults* faults = nullptr);
// Entries of one date are read as one (merge_calendar_dates).
void read_calendar_notes(const nlohmann::json& list, std::vector<CalendarNote>& out, ReadFaults* faults = nullptr);
void read_sender_rules(const nlohmann::json& list, std::vector<SenderRule>& out, ReadFaults* faults = nullptr);
// Moves without a UID are dropped.
void read_server_moves(const nlohmann::json& list, std::vector<ServerMove>& out, ReadFaults* faults = nullptr);
// Entries that keep no txid are dropped.
void read_unsent_payments(const nlohmann::json& list, std::vector<UnsentPayment>& out, ReadFaults* faults = nullptr);
// Entries without a txid are dropped.
void read_gone_credits(const nlohmann::json& list, std::vector<GoneCredit>& out, ReadFaults* faults = nullptr);
void read_reply_log(const nlohmann::json& list, std::vector<ReplyLogEntry>& out, ReadFaults* faults = nullptr);
