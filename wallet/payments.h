// Payments: paying one P2PKH address from the coins of one own address (with an optional data
// output; the e-mail toll), and paying a prepared list of outputs from every spendable coin of an
// HD wallet (the Skrit letter transaction). Each repeats refresh, gather, build, sign and broadcast
// up to three times, learning from each failure, and before it builds anew it asks the explorer
// about every transaction it already handed to the broadcast, so a send that timed out but landed
// is counted, never paid twice. Results: "success: " + txid (followed by a not-confirmed-yet notice
// when a service took the transaction but the explorer could not show it yet), or "error: " + a
// sentence. Inside, every decision is made on the typed SendOutcome of the broadcast.
// send_from_address takes wallet_mutex itself; pay_outputs gets the caller's unique lock. Both
// release it only inside the refresh operations, which drop it around their network calls.
#pragma once

#include "wallet/address_refresh.h"
#include "wallet/send_outcome.h"
#include "wallet/tx_records.h"

#include <cstdint>
#include <string>
#include <vector>

// Pays `amount` sats to `destination` from the coins of `source` (both P2PKH addresses), with the
// change back to `source`; a non-empty `data` adds an OP_FALSE OP_RETURN output. Falls back to a
// split payment (at most three transactions) when one transaction cannot carry a payment without
// data. Any worker thread; takes wallet_mutex.
std::string send_from_address(const std::string& source, const std::string& destination, int64_t amount,
                              const std::string& data);

// Pays the outputs from all spendable coins of the loaded HD wallet, change to pick_change_hash.
// `lock` owns wallet_mutex on entry and on return.
std::string pay_outputs(WalletLock& lock, const std::vector<TxOutput>& outputs);

// On a result that starts with "success": emits "[TW-SPEND]" 0x1F amount (when standard output is
// not a terminal) and publishes the balance with amount + fee spent. Returns the text unchanged.
// Caller holds wallet_mutex.
std::string report_spend(int64_t amount, int64_t fee, const std::string& text);
// The same for a typed outcome: reports every send that went (confirmed or not yet), except one
// recorded while another wallet was loaded. Returns the outcome's text.
std::string report_spend(int64_t amount, int64_t fee, const SendOutcome& outcome);

// The change destination of pay_outputs: the current address, or when that is a house oracle the
// first receive address m/44'/236'/1'/0/0..recv[1] that is none. Errors "vorn address decode
// failed.", "change would land on a house oracle.". Caller holds wallet_mutex.
bool pick_change_hash(Hash160& hash, std::string& error);

// True when the text starts with "success", has a blank, and the text after the first blank
// (trailing blanks, CR and LF removed; left in `txid` when false) is 64 hex digits, or those 64
// digits followed by the not-confirmed-yet notice of sent_text.
bool parse_success_txid(const std::string& text, std::string& txid);

// The hash160 of the ordinals address m/44'/236'/5'/0/recv[5]. Errors (no "error: " prefix): "need
// an HD Vorn wallet.", "could not derive the ordinals address.", "ordinals address decode failed.".
// Caller holds wallet_mutex.
bool ordinals_hash160(Hash160& hash, std::string& error);

// Whether standard output is a terminal (the event lines and the balance file are for a program
// reading this one's output).
bool stdout_is_terminal();
