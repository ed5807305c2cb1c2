// Readers of the block explorer's list and balance replies: the paged and unpaged unspent lists, an
// address's transaction history, the inputs of transactions fetched singly or in a batch, one
// address's balance and a batch of balances, and the ordinals indexer's unspent list. Pure functions over the reply text: a reply that is
// not JSON or of another shape gives the documented fallback, never an exception. Any thread.
#pragma once

#include "wallet/coin_state.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// The coins of an unpaged unspent list (parse_utxo_json) appended; false when the body is not JSON
// or of another shape.
bool read_utxo_list(const std::string& body, std::vector<TwVornCoin>& coins);

enum class UnspentPage { read, not_json, other_shape };
// One page of "/unspent/all": its coins appended and `next_token` set to a string "nextPageToken" of
// an object reply (empty otherwise, also for an array reply).
UnspentPage read_unspent_page(const std::string& body, std::vector<TwVornCoin>& coins, std::string& next_token);

// The txids of a history list (an array, or an object whose "result" is an array): from each
// object element "tx_hash" when a string, else "txid" when a string, kept when exactly 64
// characters long, at most `max_count`, in list order, appended. False when the body is not JSON or
// of another shape.
bool read_history_txids(const std::string& body, std::vector<std::string>& txids, size_t max_count);

// The inputs of a "/txs" batch reply (a non-empty array, or an object whose "txs" is a non-empty
// array) added with add_tx_inputs. False, nothing added, for any other reply.
bool read_tx_batch_inputs(const std::string& reply, std::unordered_set<std::string>& outpoints);
// The inputs of one "/tx/<id>" reply added (add_tx_inputs); nothing for a body that is not JSON.
void read_tx_inputs(const std::string& body, std::unordered_set<std::string>& outpoints);

// "/address/<a>/balance": confirmed + unconfirmed (0 when negative); -1 for a body that is not an
// object, a "confirmed" that is missing, not a number, out of range or negative, or a sum past 64
// bits. A non-numeric "unconfirmed" counts as 0.
int64_t read_address_balance(const std::string& body);

struct ReceiveCandidate {
    uint32_t index = 0;
    std::string address;
};
// A "/addresses/balance" reply (an array, or an object whose "value" is an array): raises `highest`
// to the index of every candidate whose address has a positive confirmed or unconfirmed balance
// (numbers read from a "balance" object when there is one, else from the element; rounded). False
// when the reply is not JSON, of another shape, or an element's "address" is not a text.
bool read_balance_batch(const std::string& reply, const std::vector<ReceiveCandidate>& candidates, uint32_t& highest);

// The ordinals indexer's unspent list of an address ("/txos/address/<a>/unspent", a JSON array):
// its plain coins appended (inscriptions and token lots skipped; txid "txid", vout "vout", sats
// "satoshis" else "value", height -1; kept when the txid is 64 hex digits and above 1 sat). False
// when the body is not a JSON array or no coin was kept.
bool read_indexer_coins(const std::string& body, std::vector<TwVornCoin>& coins);

// One output of a transaction reply: its index ("n" when an integer, else its place in the list),
// its amount (vout_amount_sats, above 0) and the addresses its script names.
struct TxOutputRow {
    int32_t index = 0;
    int64_t sats = 0;
    std::vector<std::string> addresses;
};
enum class TxReply { read, not_json, other_shape };
// A "/tx/<id>" (or "/tx/<id>/decoded") reply: the outputs with a positive amount, in order. Not JSON,
// or JSON that is not an object with a "vout" array, gives no rows.
TxReply read_tx_outputs(const std::string& body, std::vector<TxOutputRow>& rows);
