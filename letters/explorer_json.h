// Reading the block explorer's answers: address histories, transactions with their inputs and
// outputs, amounts paid to an address and the data of an OP_RETURN output. Pure functions over the
// reply text or its parsed JSON: no network, no lock, no shared state, any thread. None throws, and
// every answer, however hostile (wrong types, huge numbers, broken text), ends in false, 0 or an
// empty result rather than in a guess.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// True when one element of `list` equals `text` byte for byte.
bool contains_string(const std::vector<std::string>& list, const std::string& text);

// Appends the addresses one output (or an input's "prevOut") lists: the string elements of
// "scriptPubKey"."addresses" when that is an array, else "scriptPubKey"."address"; then the string
// elements of the output's own "addresses"; then its "addr". Repeats are kept. A non-object adds
// nothing.
void vout_addresses(const nlohmann::json& output, std::vector<std::string>& list);

// The output's value in satoshis: "satoshis" when it is a number, else "value" (BSV) times 10^8,
// rounded half away from zero. 0 when the object has neither, when it is no object, and when the
// number is negative, not finite or above 21,000,000 BSV: no output can carry such an amount.
int64_t vout_sats(const nlohmann::json& output);

// The txids of one history answer (a JSON array of entries, or an object whose "result" is one), in
// answer order: each entry's "tx_hash", or its "txid" when "tx_hash" is absent or no string; only
// values of exactly 64 hex digits. False (and `txids` untouched) when the text is empty, is no JSON,
// or has neither shape.
bool read_history_answer(const std::string& text, std::vector<std::string>& txids);

// What one transaction answer ("/tx/hash/<txid>") says about `address`. False when the text does not
// parse or is no object with a "vout" array; otherwise true with `found` set and `sats` the sum over
// the outputs of vout_sats for each time an output lists the address. A transaction with an input
// from the address (its "addr" or the addresses of its "prevOut") is no payment to it: `sats` is 0.
bool read_tx_answer(const std::string& text, const std::string& address, int64_t& sats, bool& found);

// The explorer's verdict on one "/tx/hash/<txid>" request. `answered` is false when no HTTP answer
// came (a transport failure): the transaction then counts as existing, since nothing says otherwise.
// An HTTP 404 says it does not exist. Any other answer: a JSON object with a "txid", "hash" or "vout"
// member exists, other JSON (an object without them, an array, a string, a number) does not, and a
// text that is no JSON (an error page, an empty body) cannot tell, so it counts as existing.
bool tx_exists_answer(bool answered, long status, const std::string& text);

// Bytes of a script's hex text: pairs of hex digits (either case) become bytes; a blank where a pair
// would start is skipped; the first pair that is not two hex digits ends the conversion; a lone last
// character is ignored.
std::string script_hex_to_bytes(const std::string& hex);

// The data pushed after OP_RETURN (optionally after OP_FALSE) in the first output of "vout" whose
// script gives any: pushes of 0 to 75 bytes and PUSHDATA1/2/4, concatenated; reading stops at any
// other opcode or at a push that would run past the script's end, keeping what was read. Empty when
// no output has such data.
std::string op_return_payload(const nlohmann::json& tx);

// The satoshis the transaction's outputs pay to `address` (each listing of the address counts its
// output once). 0 for an empty address or when "vout" is no array.
int64_t sats_to_address(const nlohmann::json& tx, const std::string& address);

// The satoshis of the transaction that count as the toll asked at `address`: the asked amount when
// one output that lists `address` carries exactly that amount (`asked` above 0), else what the
// transaction pays to the address in all. An output to any other address counts nothing, whatever
// its value.
int64_t paid_amount(const nlohmann::json& tx, int64_t asked, const std::string& address);
