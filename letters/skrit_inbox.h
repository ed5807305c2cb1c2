// Reading the Skrit inbox from the chain: a worker lists the recent transactions of the wallet's
// Skrit address, opens each new "TW-Skrit" envelope with the identity key, checks the signature and
// the sender's published key, holds a letter whose toll is short, and looks for payments to the
// toll address; the main window merges what it found into skrit_letters. The worker takes
// wallet_mutex and state_mutex briefly, never both and never across the network; the merge runs on
// the UI thread under state_mutex.
#pragma once

#include "core/letter.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One new payment to the toll address.
struct SkritTollPayment {
    std::string txid;
    int64_t sats = 0;  // above 0
};

// What one reader run found; posted as kSkritInboxRead and owned by the main window from then on.
struct SkritInboxResult {
    std::vector<Letter> letters;          // in the stored form
    std::vector<std::string> read_txids;  // judged: never to be read again (skrit_skip)
    std::vector<std::string> toll_seen;   // toll-address txids to count as seen
    std::vector<SkritTollPayment> payments;
    bool primed = false;  // this run recorded the toll history for the first time
    std::string status;   // an error or status text; empty when there is nothing to say
};
void free_skrit_inbox_result(SkritInboxResult* result);

// A reader is running: set by start_skrit_inbox on the UI thread, cleared by the reader before it
// posts.
inline std::atomic<bool> skrit_inbox_busy{false};

// Transactions examined per run, and entries examined from the end of each history answer.
inline constexpr int kSkritTxPerRun = 15;
inline constexpr size_t kSkritHistoryTail = 60;
// Longest skrit_skip list; the oldest entries go first.
inline constexpr size_t kSkritSkipKept = 500;

// The txids of "/unconfirmed/history", "/confirmed/history" and "/history" of the address at the
// explorer, up to 60 from the end of each answer, last first, each once. True when any answer had a
// body. False without a request for an empty address.
bool skrit_address_history(const std::string& address, std::vector<std::string>& txids);

// One reader run, steps of the worker without the hand-over: a new result (never null).
SkritInboxResult* read_skrit_inbox_once();
// The worker: read_skrit_inbox_once, then clears skrit_inbox_busy and posts the result, freeing it
// when it cannot be posted.
void read_skrit_inbox();

// Marks the Skrit letters signed by the own identity key as outgoing sent copies (read, never held)
// and those no longer own as received. True when a letter changed. Caller holds state_mutex;
// takes wallet_mutex inside.
bool mark_own_skrit_letters();

// What the main window does after a merge: refresh the list and the shown letter, and the status
// text (empty: leave the status line alone).
struct SkritMergeOutcome {
    bool refresh = false;
    std::string status;
};
// Merges a reader's result (UI thread; null does nothing): the toll history, the judged txids, the
// new letters (held ones numbered so each asks its own amount), own letters marked, the sender rules,
// and the payments: a payment releases only the one held Skrit letter that asks exactly its amount,
// and none that an e-mail letter asks. Saves the state and flushes queued server moves. Frees the
// result. `in_skrit_view` and `status_animating` decide the outcome's texts.
SkritMergeOutcome merge_skrit_inbox(SkritInboxResult* result, bool in_skrit_view, bool status_animating);
