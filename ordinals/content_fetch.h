// An inscription's content (bytes and content type) by its outpoint: from the ordinal content cache,
// or, when fetching is allowed, from the transaction itself at the block explorer (its JSON, its
// "/hex" and its "/raw" forms, read locally) and only then from the indexer's content paths; what
// is found is cached. Also the indexer's record of one output.
// Callable from any worker, several at once: the cache is read and written with wallet_mutex held,
// which is taken here and never held across a network read. Failures are silent (false).
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <nlohmann/json.hpp>

#include <string>

// Both outputs are cleared first. True with the content from the cache, or (fetch allowed, the
// outpoint parses) from the first source that carries it, which is then stored.
bool fetch_inscription_content(const std::string& outpoint, std::string& content_type, Bytes& content,
                               bool fetch_allowed);

// An output script's inscription by the location rule: its content type, non-empty body, and the
// name from field 5 (token_display_name) or else the BSV-20 body's "name". Outputs cleared first.
bool parse_content_script(const Bytes& script, std::string& content_type, Bytes& content, std::string& name);

// The content type guessed from the leading bytes of an indexer answer.
std::string sniff_content_type(const Bytes& content);

// The indexer's base address: ordinals_base without its trailing "/api".
std::string indexer_root();

// The indexer's record of one output (ordinals_base + "/txos/" + txid_vout, 12 s) into `txo`,
// which becomes null first. False without a request for a text shorter than 66 characters or one
// that is no outpoint; false when the answer fails or is no JSON object.
bool fetch_txo(const std::string& outpoint, nlohmann::json& txo);
