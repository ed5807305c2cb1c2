// The paid inbox's readers of the block explorer (woc_base, core/service_settings.h): the toll
// address's history, one transaction's payment to an address, and whether a transaction still
// exists. Each call makes its own HTTPS GETs through web_get and reads the answers with the parsers
// of letters/explorer_json.h. Synchronous, for worker threads; no lock, no shared state, no error
// text: a failure is a false or a zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An explorer answer longer than explorer_reply_limit (letters/letters_test_hooks.h, 4 MiB) counts as
// no answer.

// The txids of the address's recent history: up to 40 from the end of "/unconfirmed/history", last
// first, then up to 40 from the end of "/confirmed/history", last first, each listed once (at most
// 80). True when at least one of the two answers was a history list.
bool woc_address_history(const std::string& address, std::vector<std::string>& txids);

// The satoshis transaction `txid` pays to `address` ("/tx/hash/<txid>"), read by read_tx_answer:
// true with `found` set when the transaction was read; 0 satoshis when it spends from the address.
// False without a request when `txid` is not 64 hex digits.
bool woc_read_tx(const std::string& address, const std::string& txid, int64_t& sats, bool& found);

// False only when the explorer's answer shows that it has no such transaction (HTTP 404, or JSON
// that is no transaction) or when `txid` is not 64 hex digits; an unanswered or unreadable request
// counts as existing.
bool woc_tx_exists(const std::string& txid);
