// Coin-state snapshots under "/ord_snap" of the data root, one pair of compact JSON files per wallet
// named by `wallet_cache_key`: the outpoints this program has spent ("_spent.json") and the change of
// its recent sends ("_change.json"), so both survive a restart; and the two operations that change
// the spent set. Called with wallet_mutex held; no lock of their own. Nothing here reports failure:
// a missing folder, an unopenable file, broken JSON or unexpected types leave memory as far as it
// got. Each file is replaced whole through a temporary file; the last writer wins.
#pragma once

#include "wallet/coin_state.h"

#include <cstdint>
#include <string>
#include <vector>

// The file-name key of the per-wallet cache files: the bound wallet id, else the identity address,
// else the current address; every byte that is not an ASCII letter or digit becomes "_"; "wallet"
// when empty; at most 80 bytes.
std::string wallet_cache_key();
// Data root + "/ord_snap/" + key + "_spent.json" / "_change.json".
std::string spent_snapshot_path();
std::string change_snapshot_path();

// {"outpoints":[...]} of every key in spent_outpoints. Nothing is written for the key "wallet".
void save_spent_outpoints();
// Merges the spent file's "outpoints" (non-empty strings) into spent_outpoints. Never removes a
// key; keys read back carry no spend time.
void load_spent_outpoints();
// {"coins":[{"addr","sats","txid","vout"}...]} of the pending change worth keeping (64-hex txid,
// sats above 0, not locally spent, an address for its hash). Keys are never written. Nothing for
// the key "wallet".
void save_pending_change();
// Appends the change file's rows that are valid, not locally spent, not already pending and whose
// address is own (keys derived again). A member of another type ends the load there.
void load_pending_change();
// Loads the spent file, marks the outpoint (both txid byte orders) spent now, saves.
void mark_spent(const std::string& txid, int32_t vout);
// mark_spent for inputs[first..] with one load and one save of the spent file: a send of many
// inputs rewrites the snapshot once, not once per input.
void mark_spent_inputs(const std::vector<TwVornUtxo>& inputs, size_t first = 0);
// Loads the spent file, then forgets the marks of the listed coins (with `all` clear only those
// marked 20 seconds ago or longer, or read back from the file); saves when a key went.
void unmark_spent_coins(const std::vector<TwVornCoin>& coins, bool all);
void zero_int64(int64_t& value);
