// Paymail P2P payment notices: a paymail host that handed out a payment destination with a
// reference gets the paying transaction, the payer's identity key and a signature of the txid once
// the transaction is broadcast. Notices live in memory only, at most one per payee address, for 15
// minutes. Locks: p2p_notice_mutex (innermost; nothing takes wallet_mutex while holding it).
#pragma once

#include "wallet/tx_records.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct P2PNotice {
    std::string receiver_url;  // the host's P2P transaction endpoint
    std::string reference;
    std::string sender;        // the payer's paymail; may be empty
    int64_t sats = 0;
    std::chrono::steady_clock::time_point registered_at{};
};

inline std::mutex p2p_notice_mutex;
inline std::unordered_map<std::string, P2PNotice> p2p_notices;  // payee address -> notice; guarded by p2p_notice_mutex

// What one notice thread sends; owned and freed by that thread.
struct P2PNoticeJob {
    struct Target {
        std::string receiver_url, reference, sender;
    };
    std::vector<Target> targets;
    std::string tx_hex;
    std::string identity_pub;  // 66 hex digits
    std::string signature;     // Base64 compact signature of the txid
};
void destroy_p2p_notice_job(P2PNoticeJob* job);

// Remembers a notice for the payee address, replacing one already there. Nothing when the address,
// URL or reference is empty or sats are not positive. Notices older than 15 minutes go first; when
// more than 32 remain, the oldest are dropped down to 32, so the map holds at most 33. Any thread.
void register_p2p_notice(const std::string& address, const std::string& receiver_url, const std::string& reference,
                         const std::string& sender, int64_t sats);

// After a broadcast: matches the P2PKH outputs against the notices (same address and same sats),
// signs the txid with the identity key m/44'/236'/100'/0/0 and starts one detached thread that posts
// the matched notices in output order. Nothing for a malformed txid, an empty hex, no notices, no
// HD phrase or a failed signature. Caller holds wallet_mutex.
void start_p2p_notices(const std::string& tx_hex, const std::string& txid, const std::vector<TxOutput>& outputs);

// POSTs each notice of the job once (12 s), ignoring replies and errors. Runs on the notice thread;
// does not free the job.
void post_p2p_notices(const P2PNoticeJob& job);

// The notice body: {"hex", "metadata": {"note": "payment", "pubkey", "sender", "signature"},
// "reference"}, compact.
std::string p2p_notice_body(const P2PNoticeJob& job, const P2PNoticeJob::Target& target);
