// Recipients typed as a handle at the house domain or as a 1-address: the local registry first,
// then the house service (and its loopback endpoint), and the identity's role at the house.
// Every network call here runs without wallet_mutex; see each function for its locks.
#pragma once

#include <mutex>
#include <string>

// Port of the house service's loopback endpoint on 127.0.0.1, the fallback for address lookups.
// A setting of the build; tests point it at their scripted peer before any lookup.
inline int house_loopback_port = 25443;

// Asks the house for the role of the loaded wallet's identity ("/api/paymail/quota/" + the key in
// lower case) and stores it with set_host_role. A failed request or a reply that is not an object
// with a string (or no) "role" changes nothing. Nothing without a house host, a wallet or a key that
// is not hex. Takes wallet_mutex briefly; the request runs without it. Any worker.
void refresh_paymail_role();

// Resolves without the network: a 1-address as it is; a handle at the house domain from the local
// registry (its ordinals address when `want_ordinals`). Otherwise an empty result with an error
// ("enter a handle, paymail, or 1-address.", "use a 1-address or an @<house> paymail.") or with the
// handle the house must be asked about in `remote_handle`. Caller holds wallet_mutex.
std::string resolve_local_recipient(const std::string& text, std::string& error, bool want_ordinals,
                                    std::string& remote_handle);

// Asks the house, then the loopback endpoint, for the handle's address (or ordinals address). An
// ordinals address from the house itself is kept in the registry; one from the loopback endpoint
// serves this lookup only. Empty with "could not resolve <handle>@<house>" (or "no ordinals address
// for <handle>@<house>") when neither answers with a valid address, when the handle is not a paymail
// alias and when no house is configured. Takes no lock of its own; must not be called with
// wallet_mutex held.
std::string resolve_house_handle(const std::string& handle, bool want_ordinals, std::string& error);

// resolve_local_recipient, then resolve_house_handle with `lock` (the caller's lock on wallet_mutex,
// wallet loaded) released for the network part; the lock owns the mutex again on return.
std::string tw_vorn_resolve_handle(std::unique_lock<std::recursive_mutex>& lock, const std::string& text,
                                   std::string& error, bool want_ordinals);
