// Which of the loaded wallet's keys unlocks an address, whether an output hash is the wallet's, which
// own address a hash stands for, and which addresses the wallet watches. Reads tw_vorn (HD flag,
// phrase, recv counters, current key, identity) and, for address_for_hash160, the coin cache.
// Callers hold wallet_mutex; nothing here locks, changes wallet state or does I/O. Keys come from
// m/44'/236'/a'/0/i; derived private keys that are not handed out are wiped.
#pragma once

#include "wallet/tx_records.h"

#include <string>
#include <vector>

// The private and public key (hex) of an own address and its hash160. HD: accounts 0' to 5' up to
// recv[a] inclusive, then the identity key m/44'/236'/100'/0/0. Legacy: the current address only.
// False for an address that is not a version-0 Base58Check address or not own; the key outputs are
// then empty.
bool key_for_address(const std::string& address, std::string& priv_hex, std::string& pub_hex, Hash160& hash);
// The change hash, an input's hash, the current address's hash, or (HD) a receive address
// m/44'/236'/1'/0/0..recv[1] or the identity address.
bool is_own_hash160(const Hash160& hash, const std::vector<TwVornUtxo>& inputs, const Hash160* change);
// The current address, (HD) a receive address or the identity address, else a coin-cache entry's
// address with that hash; empty when none matches.
std::string address_for_hash160(const Hash160& hash);
// The receive chain and identity address (HD) or the current address (legacy), then the house-oracle
// addresses whose key the wallet holds (third, first, second of each row); no duplicates.
void own_addresses(std::vector<std::string>& addresses);

// The identity key m/44'/236'/100'/0/0 of the loaded HD wallet.
bool derive_identity_key(std::string& priv_hex, std::string& pub_hex, std::string& address);
// The hash160 of a version-0 Base58Check address.
bool address_hash160(const std::string& address, Hash160& hash);
