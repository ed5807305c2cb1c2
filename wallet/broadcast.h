// Transaction broadcast: every signed transaction leaves through broadcast_tx, which tries the
// house service's submit path, then WhatsOnChain, then ARC, and reports success only on evidence:
// an explicit acceptance or the explorer's presence check, a txid equal to the one computed here,
// and no double-spend report from ARC. finish_send records a send that went.
// broadcast_tx takes the caller's unique lock on wallet_mutex and releases it for the requests:
// the bookkeeping before and after runs locked, and after the requests the wallet is identified
// again by wallet_cache_key before anything is recorded. finish_send and mark_inputs_spent need
// wallet_mutex held. submit_mutex is taken around the kept house connection, without wallet_mutex.
// The reply readers (wallet/broadcast_replies.h) and the ARC calls touch no shared state.
#pragma once

#include "wallet/address_refresh.h"
#include "wallet/broadcast_replies.h"
#include "wallet/send_outcome.h"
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

// Guards house_submit_session (http_client.h). Taken with wallet_mutex released.
inline std::mutex submit_mutex;

// The time-outs of the two public routes and the pause between presence checks are
// woc_broadcast_timeout, arc_broadcast_timeout and presence_pause_ms (wallet/wallet_test_hooks.h).

// Result texts of broadcast_tx besides "success: " + txid.
inline const char* const kNotTakenError = "error: the network did not take that transaction. Nothing was sent.";
inline const char* const kDoubleSpendError =
    "error: that coin is already spent in an unconfirmed transaction. Nothing was sent.";

// Serialises, broadcasts and confirms. `lock` owns wallet_mutex on entry and on return; it is
// released while the services are asked, and the inputs count as spoken for (gather_spendable skips
// them) meanwhile. Outcomes: confirmed or unconfirmed with the txid (the send recorded, unless the
// wallet was switched meanwhile: then `wallet_changed` and nothing recorded), refused with
// kNotTakenError, kDoubleSpendError or "error: broadcast failed: " + reason, failed with "error:
// serialize failed.". `txid_out`, when given, gets the computed txid before any network call.
SendOutcome broadcast_tx(WalletLock& lock, const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                         const Hash160* change, std::string* txid_out);
// The same for callers outside the engine: `result` is the outcome's text. Takes wallet_mutex
// itself; a caller that holds it already keeps it held through the requests.
void broadcast_tx(std::string& result, const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                  const Hash160* change, std::string* txid_out);

// Records a confirmed send (last_broadcast_txid, spent inputs, own change, snapshots, P2P notices)
// under the candidate txid when it is 64 hex digits, else the computed one; result "success: " +
// txid. An empty result when neither is a txid.
void finish_send(const SendContext& context, std::string& result, const std::string& candidate);

// POSTs {"rawTx"} to arc_base + "/v1/tx". True when ARC accepted it under the expected txid
// (read_arc_reply); otherwise false with the reason: the POST's error (for ARC's 460-473 family its
// status, title and extra information) or read_arc_reply's. With `verdict`, what the refusal says
// of a conflict or of a transaction ARC already holds lands there, read from ARC's answer (a 466
// problem answer is a conflict), so the caller decides without reading `error`.
bool arc_broadcast(const std::string& hex, const std::string& expected_txid, std::string& error,
                   ArcVerdict* verdict = nullptr);

// ARC's status of the txid (12 s) reports a double spend or an orphan. False for a bad txid or no
// answer.
bool arc_double_spend_probe(const std::string& txid);

// Marks every input from index `first` on as spent, drops spent coins from the cache and makes
// every cache entry stale.
void mark_inputs_spent(const std::vector<TwVornUtxo>& inputs, size_t first);

// Up to four tx_presence calls with presence_pause_ms after each "not found": 0 found, 1 not found
// four times, 2 undetermined (the explorer could not tell).
int presence_loop(const std::string& txid);
