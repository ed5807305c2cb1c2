// The local paymail registry ("/tarrowick_paymail.json" under the data root). Only what the wallet
// engine's key refresh calls is declared here so far.
#pragma once

#include <mutex>
#include <string>

// Guards every read-change-write of the paymail registry file. Taken after wallet_mutex.
inline std::mutex paymail_registry_mutex;

// Records the ordinals address on every registry name of the loaded wallet's identity. Called with
// wallet_mutex held, after the key refresh derived the address. Until the paymail registry itself
// is built this records nothing.
void set_ord_address_all(const std::string& address);
