// The snapshot of the last ordinal listing of one wallet ("ord_snap/<key>.json" under the data
// root, compact JSON): the lots and token ids it found, the transactions it examined and the
// outpoints it found gone. Loaded at the start of a listing and rewritten at its end.
// Runs on the listing's worker; the file has no lock (a later save wins). Failures are silent.
#pragma once

#include "wallet/tw_vorn_session.h"

#include <string>
#include <vector>

struct OrdSnapshot {
    std::vector<OwnedOrdinal> lots;  // origin, txid, vout, type, name, icon and address kept
    std::vector<std::string> token_ids;
    std::vector<std::string> txids;
    std::vector<std::string> gone;
    bool gone_listed = false;  // the file had a "gone" array
};

OrdSnapshot init_ord_snapshot();

// Whether the two hold the same lots (every field the file keeps), token ids, txids and gone
// outpoints in the same order, and both or neither had a "gone" array: saving one over the other
// changes nothing that a load reads back.
bool same_ord_snapshot(const OrdSnapshot& a, const OrdSnapshot& b);

// data_root() + "/ord_snap/" + key + ".json".
std::string ord_snapshot_path(const std::string& key);

// Replaces `out` by the file's snapshot. True when it holds a lot, txid or gone entry. A file that
// exists but cannot be read as a snapshot (broken JSON, a member of the wrong type) is moved aside
// to "<key>.json.bad-<UTC time>" so that the next save rebuilds it without losing the old one;
// `out` is then empty and the answer false.
bool load_ord_snapshot(const std::string& key, OrdSnapshot& out);

// Writes the snapshot whole, in place; nothing for an empty key or a file that cannot be opened.
void save_ord_snapshot(const std::string& key, const OrdSnapshot& snapshot);
