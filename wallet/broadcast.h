// Transaction broadcast: every signed transaction leaves through broadcast_tx, which tries the
// house service's submit path, then WhatsOnChain, then ARC, and reports success only on evidence:
// an explicit acceptance or the explorer's presence check, a txid equal to the one computed here,
// and no double-spend report from ARC. finish_send records a confirmed send.
// broadcast_tx, finish_send and mark_inputs_spent need wallet_mutex held (kept through every network
// call); submit_mutex is taken inside, around the kept house connection. The text helpers and the
// ARC calls touch no shared state.
#pragma once

#include "wallet/tx_records.h"

#include <mutex>
#include <string>
#include <vector>

// What finish_send needs of the transaction just broadcast.
struct SendContext {
    std::string txid;  // computed: reversed SHA-256d of the raw bytes, lower-case hex
    std::vector<TwVornUtxo> inputs;
    std::vector<TxOutput> outputs;
    bool has_change = false;
    Hash160 change{};
    std::string hex;   // the raw transaction

    SendContext() = default;
    SendContext(const SendContext&) = default;
    SendContext& operator=(const SendContext&) = default;
    // The inputs carry their private keys.
    ~SendContext() {
        for (TwVornUtxo& u : inputs) destroy_utxo(u);
    }
};

// Guards house_submit_session (http_client.h). Taken after wallet_mutex.
inline std::mutex submit_mutex;

// Time-outs of the two public routes (seconds) and the pause between presence checks (ms).
// Settings of the program; tests shorten them.
inline int woc_broadcast_timeout = 60;
inline int arc_broadcast_timeout = 60;
inline int presence_pause_ms = 400;

// Result texts of broadcast_tx besides "success: " + txid.
inline const char* const kNotTakenError = "error: the network did not take that transaction. Nothing was sent.";
inline const char* const kDoubleSpendError =
    "error: that coin is already spent in an unconfirmed transaction. Nothing was sent.";

// Serialises, broadcasts and confirms. `result` is "success: " + txid, or one of: "error: serialize
// failed.", kNotTakenError, kDoubleSpendError, "error: broadcast failed: " + reason, or (a service
// took the transaction but the explorer could not be asked) "error: sent " + txid + ", not
// confirmed yet ..." after the send was recorded. `txid_out`, when given, gets the computed txid
// before any network call.
void broadcast_tx(std::string& result, const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                  const Hash160* change, std::string* txid_out);

// Records a confirmed send (last_broadcast_txid, spent inputs, own change, snapshots, P2P notices)
// under the candidate txid when it is 64 hex digits, else the computed one; result "success: " +
// txid. An empty result when neither is a txid.
void finish_send(const SendContext& context, std::string& result, const std::string& candidate);

// POSTs {"rawTx"} to arc_base + "/v1/tx". True when ARC accepted it under the expected txid (a
// status of the accepted list, no missing-inputs note); otherwise false with the reason: the POST's
// error (for ARC's 460-473 family its status, title and extra information), the reply text of a
// malformed answer or "bad arc response", the refusing status with its extra information,
// "arc did not return a txid", "arc answered with another txid", or "broadcast did not confirm".
bool arc_broadcast(const std::string& hex, const std::string& expected_txid, std::string& error);

// ARC's status of the txid (12 s) reports a double spend or an orphan. False for a bad txid or no
// answer.
bool arc_double_spend_probe(const std::string& txid);

// "Missing inputs", "missing inputs" or "missingorspent", exact case.
bool is_missing_inputs_error(const std::string& text);
// A conflict with another transaction, ignoring ASCII case: "mempool-conflict", "double_spend",
// "double spend", "seen_in_orphan", and kDoubleSpendError itself. The "already known" answers are not conflicts: they are about
// the very transaction just sent.
bool is_double_spend_error(const std::string& text);
// The service already holds this transaction, ignoring ASCII case: "txn-already-in-mempool",
// "txn-already-known", "txn-already", "already have", "already known", "already in mempool",
// "already in the mempool".
bool is_already_known_error(const std::string& text);

// Marks every input from index `first` on as spent, drops spent coins from the cache and makes
// every cache entry stale.
void mark_inputs_spent(const std::vector<TwVornUtxo>& inputs, size_t first);

// The txid in a WhatsOnChain broadcast reply: the text with leading '"', blanks and LF and trailing
// '"', blanks, LF and CR removed; when that is not 64 characters, a JSON string reply or the "txid"
// text of a JSON object. May be anything; the caller checks it.
std::string woc_reply_txid(const std::string& reply);

// Up to four tx_presence calls with presence_pause_ms after each "not found": 0 found, 1 not found
// four times, 2 undetermined (the explorer could not tell).
int presence_loop(const std::string& txid);
