// Split payment: when one transaction cannot carry a payment (most often the builder's limit of 20
// unconfirmed coins), up to three transactions from disjoint batches of coins, each paying part of
// the amount to the same destination, sent one after the other. Also the signing step and the
// attempt record that every payment path shares. The caller owns wallet_mutex through a unique lock,
// which the split releases while the services are asked (inside broadcast_tx and the explorer check).
#pragma once

#include "wallet/address_refresh.h"
#include "wallet/send_outcome.h"
#include "wallet/tx_records.h"

#include <cstdint>
#include <string>
#include <vector>

// One planned transaction of a split.
struct SplitPlan {
    std::vector<TwVornUtxo> inputs;
    std::vector<TxOutput> outputs;
    int64_t amount = 0;  // paid to the destination by this transaction
    int64_t fee = 0;
};
void destroy_split_plan(SplitPlan& plan);

// One transaction a payment handed to broadcast_tx, kept so that a later pass can recognise it on
// the chain instead of paying again.
struct PaymentAttempt {
    std::string txid;
    std::vector<TwVornUtxo> inputs;
    std::vector<TxOutput> outputs;
    int64_t amount = 0;  // paid to the payee by this transaction
};

// Copies of coin records, and their wiping (private keys included).
std::vector<TwVornUtxo> copy_utxos(const std::vector<TwVornUtxo>& from);
void destroy_utxos(std::vector<TwVornUtxo>& coins);

// Signs every input: with its own key when it carries one (script hash: its own hash160), else
// with the wallet's current key (script hash: `change`). False when one input fails.
bool sign_payment_inputs(std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs, const Hash160& change);

// Plans up to three transactions over `coins` (taken by value, in gathering order) and sends them.
// Nothing sent, an empty text and status failed, when three batches cannot cover the amount.
// Otherwise: sent ("success: " + the first txid, in its not-confirmed form when any part is not
// confirmed yet); the first failure's outcome when nothing went; or a partial outcome "error: sent " +
// first txid + " (" + sats sent + " sats). The rest did not go. " + the failure's text. A plan whose
// broadcast failed but whose transaction the explorer shows counts as sent. `fee` gets the fees of
// the transactions sent; `attempts`, when given, gets every transaction handed to the broadcast.
SendOutcome send_split(WalletLock& lock, std::vector<TwVornUtxo> coins, const Hash160& destination,
                       const Hash160& change, int64_t amount, int64_t& fee,
                       std::vector<PaymentAttempt>* attempts = nullptr);

// Records a transaction found on the chain after its broadcast had failed: last_broadcast_txid and
// the send's bookkeeping (spent inputs, own change).
void record_recognised_send(const PaymentAttempt& attempt, const Hash160& change);
