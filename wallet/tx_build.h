// Coin selection and transaction building: the inputs and outputs of an unsigned transaction, with
// the fee and the change settled. Sizes are those of serialize_tx in sizing mode, so fees are known
// before signing. Pure functions: no globals, no locks, no I/O, any thread. A failed build changes
// no wallet state; `coins` and `outputs` then hold a partial state that callers do not use.
#pragma once

#include "wallet/tx_records.h"

#include <cstdint>
#include <string>
#include <vector>

// 100 satoshis per 1000 bytes, rounded up, at least 1.
int64_t tx_fee(int64_t size);

// Appends `coin` to `selection` and adds its satoshis to `total` when its txid is 64 hex digits and
// the sizing serialisation of the selection with it and `outputs` is not empty; false otherwise,
// changing nothing.
bool try_add_input(std::vector<TwVornUtxo>& selection, int64_t& total, const std::vector<TxOutput>& outputs,
                   const TwVornUtxo& coin);

// Pays `amount` to the P2PKH `destination`, with a data output (OP_FALSE OP_RETURN and the text's
// bytes) when `data` is not empty, and the change to `change` last. `coins` are walked in the given
// order (at most 20 unconfirmed ones are taken, a height of -1 counts as confirmed) and hold the
// selected inputs on return. `fee` is the fee the transaction pays. Errors: "failed to build
// transaction.", "insufficient funds. Need N sats, you have M in your Vorn wallet.".
bool build_payment_tx(std::vector<TwVornUtxo>& coins, std::vector<TxOutput>& outputs, const Hash160& destination,
                      const Hash160& change, int64_t amount, const std::string& data, int64_t& fee, std::string& error);

// Pays the `requested` outputs in their order, then the change. The first `forced_inputs` coins are
// spent in any case (inscription inputs); the rest are taken in order as needed. Errors, besides
// those of build_payment_tx: "nothing to pay.", "invalid inscription output." (a negative value or an
// empty script), "could not include inscription input.".
bool build_multi_output_tx(std::vector<TwVornUtxo>& coins, std::vector<TxOutput>& outputs, const Hash160& change,
                           const std::vector<TxOutput>& requested, int64_t& fee, std::string& error,
                           size_t forced_inputs);
