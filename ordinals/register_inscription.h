// Recording an inscription output the wallet itself created and keeps (the change of a token send),
// so that it is among the wallet's ordinals at once, before any indexer lists it.
// Runs on the send worker with wallet_mutex held by the caller.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <cstdint>
#include <string>

// For a 64-hex-digit txid and vout >= 0 (else nothing at all): caches a non-empty body with its
// type and a non-empty name, then completes the owned ordinal whose origin is txid + "_" + vout
// (an empty type, name or icon takes the given one; the wallet is saved once when any was filled),
// or appends a new one (address m/44'/236'/5'/0/recv[5] of an HD wallet with its phrase loaded,
// else empty; name as given) and saves the wallet.
void register_inscription(const std::string& txid, const std::string& content_type, const std::string& name,
                          const Bytes* body, const std::string& icon, int32_t vout);
