// Coin-state snapshots under "/ord_snap" of the data root, one pair of files per wallet named by
// `wallet_cache_key`. Only the parts the wallet load needs are here so far: the key, the spent
// file's path and its loader. Called with wallet_mutex held; no lock of their own.
#pragma once

#include <string>

// The file-name key of the per-wallet cache files: the bound wallet id, else the identity address,
// else the current address; every byte that is not an ASCII letter or digit becomes "_"; "wallet"
// when empty; at most 80 bytes.
std::string wallet_cache_key();
// Data root + "/ord_snap/" + key + "_spent.json".
std::string spent_snapshot_path();
// Merges the spent file's "outpoints" (non-empty strings) into spent_outpoints. Never removes a
// key; a missing file, broken JSON or other types change nothing.
void load_spent_outpoints();
