// Binding this copy of the program to a wallet of the shared registry with the user's approval in
// the companion program Vorn: a request file under "/connect" in the data root, the companion raised
// or started, and its reply file polled for up to a minute. Also the disconnect and the wipe of the
// loaded wallet from memory.
// Threads and locks: `tw_vorn_connect` runs on a connect worker and takes `wallet_mutex` only around
// testing and loading, never while it waits; `tw_vorn_disconnect` runs on the UI thread (state_mutex
// may be held). Both take `discovery_mutex` before `wallet_mutex` for the wipe. `wipe_session`
// requires both held by its caller.
#pragma once

#include <string>

// Data root + "/connect/" + id + ".req.json" and ".rep.json".
std::string connect_request_path(const std::string& id);
std::string connect_reply_path(const std::string& id);

// Writes a new request (app, exe, id, instance, ts; two-space indent, no trailing newline) and
// returns its id. An old reply file of the same name is removed first, so that only a reply written
// for this request can answer it. Empty when not in app mode, when an old reply cannot be removed
// or when the request file cannot be written. No lock.
std::string write_connect_request();
// The same under a given id (write_connect_request passes a fresh new_time_id).
std::string write_connect_request_as(const std::string& id);

// One look at the reply of a request: "pending" while no reply file exists or while the one there
// cannot be read or parsed yet (the companion may still be writing it); "ok" for an approval, after
// binding to the approved wallet when the reply names one; "denied" for an empty id, a refusal, a
// reply of the wrong shape, or an approval naming a wallet id that may not name a folder or that the
// registry does not list. Takes the registry lock, then `wallet_mutex` briefly (through bind_wallet).
std::string poll_connect_reply(const std::string& id);

// Brings a window of class "TarrowickVornShell" to the front (restored when minimised), or else
// starts "Vorn.exe" from the program's folder or its parent with the program's folder as working
// folder. True when a window was raised or the shell started the program. Win32; false natively.
bool raise_or_launch_companion();
// The starting half on its own, for a given program folder.
bool launch_companion_from(const std::string& program_folder);
// Full path of the running program, UTF-8; empty when it cannot be read (and natively).
std::string running_program_path();

// The connect handshake: "success" when the bound wallet loads already or once the user approved
// and the approved wallet loaded; otherwise "error: " and a sentence, each also emitted as an error
// event line. Waits up to 120 polls 500 ms apart.
std::string tw_vorn_connect();

// Deletes this instance's binding file (in app mode), clears the binding and wipes the loaded
// wallet. Always "success".
std::string tw_vorn_disconnect();

// Overwrites and empties every secret of the loaded wallet and clears its keys, identity, ordinals,
// contacts, counters and per-wallet coin caches. The binding, spend_times and last_broadcast_txid
// stay. Caller holds `discovery_mutex`, then `wallet_mutex`.
void wipe_session();
